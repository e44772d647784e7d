// The database-neutral layer of the export engine: the connection settings every database type
// shares, the opening of a table's query with its reconnect rule, the wrappers that tie the writer's
// table protocol to the query model, the catalogue of column converters, and the export of the changed
// cached attendance into the update file. Everything that needs a real database is a virtual operation
// that the ODBC layer supplies.
#pragma once

#include "export/attendancecacheschema.h"
#include "export/columnspec.h"
#include "export/rdewriter.h"
#include "libraries/core/xdata.h"
#include "libraries/core/xdate.h"
#include "libraries/core/xdatetime.h"
#include "libraries/core/xstring.h"
#include "libraries/core/xtime.h"
#include "libraries/core/xvector.h"

class DataAccessField;
class DataAccessTable;

// The phone-number layout shared by the data-access layer and the bridge: blanks, parentheses and
// hyphens removed, an extension after "ext", "Ext" or "x" split off, and a digits-only number of 7 or
// 10 to 14 digits laid out (8 and 9 digits stay as they are). Any other input is returned unchanged
// with a complaint naming it; complaint is "" otherwise.
XString FormatPhoneNumber(const XString &text, XString &complaint);

// printf-style formatting into a caller's buffer of kFormatBufferSize characters; returns the length
// written. A text that does not fit is cut at the buffer's end (terminator kept).
constexpr int kFormatBufferSize = 1024;
int FormatToBuffer(char *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));

class DataAccessBase : public RDEWriter {
public:
    DataAccessBase();
    ~DataAccessBase() override;

    // --- table protocol over the query model ---
    // RDEWriter::StartTable, then ClearColumnSpecs (which also empties the query model).
    void StartTable(const XString &title, const XString &fileName, bool safeInclude = false);
    // CloseQuery, ClearColumnSpecs, OnTableClosed, RDEWriter::EndTable. A table whose records ended
    // in a failed move fails here (after its query is closed), so that no reader's table passes for
    // whole when it is not.
    void EndTable();
    // With a table, adds the field through AddCheckedField; a missing optional field skips the column
    // (null result, no column spec). Without a table the column spec gets no field and the result is
    // null.
    DataAccessField *AddColumn(DataAccessTable *table, const XString &fieldName,
                               ColumnConverter converter = ColumnConverter(), bool required = false,
                               int command = 0);
    // AddColumn, then the header name (and the custom-field texts) unless the column was skipped.
    DataAccessField *AddColumnWithHeader(DataAccessTable *table, const XString &fieldName,
                                         ColumnConverter converter, const char *headerName,
                                         bool required = false, const char *customSourceField = nullptr,
                                         const char *customTitle = nullptr, const char *customKind = nullptr,
                                         const char *customExtra = nullptr, int command = 0);
    // Writes the current table unless its file already exists in the import folder: the user owns it.
    void WriteUserOwnedTable(RowFilter filter = RowFilter(), const XString &firstLine = XString());
    XString CurrentTableTitle() const;
    // The current export header's file name; "" outside a table.
    XString CurrentTableFile() const;

    // Binds a member operation of the worker as a column converter or a row filter. The call goes
    // through the object, so a virtual converter takes on an override of a derived class.
    template <class T> ColumnConverter MakeConverter(XString (T::*op)()) {
        T *self = static_cast<T *>(this);
        return [self, op] { return (self->*op)(); };
    }
    template <class T> RowFilter MakeRowFilter(bool (T::*op)()) {
        T *self = static_cast<T *>(this);
        return [self, op] { return (self->*op)(); };
    }

    // Masks every password value of a connection string in place (same length), so the string can
    // be logged: the whole value, with the braces or quotes it is written in.
    static void MaskPassword(XString &connectionString);
    // FormatPhoneNumber; a complaint is logged at level 7.
    XString FormatPhone(const XString &text);

    // The three non-virtual converters of the catalogue.
    XString ColYN();
    XString ColPhone();

    // Settings of the run, set by the engine before the connection string is built.
    void SetDataSource(const XString &text) { m_dataSource = text; }
    void SetUserId(const XString &text) { m_userId = text; }
    void SetPassword(const XString &text) { m_password = text; }

    // --- writer operations supplied here ---
    // CreateAttendanceFromDB(false): the changed cached attendance, without the student filter.
    void ExportAttendanceCache() override;
    // Runs the current table's query (open attempts, a reconnect after each failure); false skips the
    // table with "Open table <title> failed, skipping.".
    bool OpenTable() override;
    XString GetDataSource() override;

    // --- virtual operations, in slot order ---
    // The student filter of the cached-attendance export; every student here.
    virtual bool IncludeStudent(const XString &studentKey);

    // Column converters. Column formatters read the source field of the column being written and give
    // their no-column result outside a write; field formatters take a field (null: as each says).
    virtual XString ColText();
    virtual XString ColTrimmed();
    virtual XString ColUpper();
    virtual XString ColQuoted();
    virtual XString ColNoZero();
    virtual XString BlankZero(const XString &text);
    virtual XString ColZeroBlank();
    virtual XString ColNoNA();
    virtual XString ColPhoneNoNA();
    virtual XString ColNoLineBreaks();
    virtual XString ColNoControls();
    virtual XString FlattenText(const XString &text);
    virtual XString ColCurrency();
    virtual XString ColDate();
    virtual XString FieldDateNo1900(DataAccessField *field);
    virtual XString ColDateNo1900();
    virtual XString FieldDateNoSentinel(DataAccessField *field);
    virtual XString ColDateNoSentinel();
    virtual XString ColDateNoZero();
    virtual XString ColTime();
    virtual XString ColDateTime();
    virtual XString ColDateTimeAsDate();
    virtual XString ColInt();
    virtual XString ColIntNoZero();
    virtual bool FieldBool(DataAccessField *field);
    virtual XString YesNo(bool value);
    virtual XString ColYesNo();
    virtual XString ColNoYes();
    virtual XString FieldNoYes(DataAccessField *field);
    virtual XString YesBlank(bool value);
    virtual XString ColYesBlank();
    virtual XString FieldYesBlank(DataAccessField *field);
    virtual XString ColBoolDigit();
    virtual XString ColYesNoDigit();
    virtual bool ColIsTrue();
    virtual XString ColDoubleAsInt();
    virtual XString ColFloat();
    virtual XString FieldFloatRounded(DataAccessField *field);
    virtual XString ColFloatRounded();
    virtual XString ColListKind();
    // Writes the changed cached attendance into the open update file and marks it exported.
    virtual void CreateAttendanceFromDB(bool filterStudents);
    virtual XString GsPrefix(const XString &text);
    virtual XString ColGsPrefixed();

    // Query operations of the database layer.
    virtual bool OpenQuery() = 0;
    // 0 for success, else an error code after which OpenTable reconnects.
    virtual int ExecuteQuery() = 0;
    virtual void Reconnect() = 0;
    // Called by EndTable once a table's query is closed; lets a derived class forget per-table state.
    virtual void OnTableClosed();
    virtual int GetRecordCount() = 0;

    virtual void BuildRelationTable();
    // "Family", "Health", "Emergency" or "Contact" for a contact's relation text.
    virtual XString RelationCategory(const XString &relation);

    // Query fields: AddCheckedField may refuse a missing field (null); AddQueryField never checks.
    virtual DataAccessField *AddCheckedField(DataAccessTable *table, const XString &fieldName,
                                             bool required) = 0;
    virtual DataAccessField *AddQueryField(DataAccessTable *table, const XString &fieldName,
                                           bool flag = false) = 0;

    // Field readers of the current record; a null field gives "", 0, unset or false.
    virtual XString GetStringValue(DataAccessField *field) = 0;
    virtual XString GetFieldText(DataAccessField *field) = 0;
    virtual XString GetFieldLine(DataAccessField *field) = 0;
    virtual XData GetByteArrayValue(DataAccessField *field) = 0;
    virtual XDate GetDateValue(DataAccessField *field) = 0;
    virtual XDateTime GetDateTimeValue(DataAccessField *field) = 0;
    virtual XTime GetTimeValue(DataAccessField *field) = 0;
    virtual int GetIntValue(DataAccessField *field) = 0;
    virtual XString FieldIntNoZero(DataAccessField *field);
    virtual int GetLongValue(DataAccessField *field) = 0;
    virtual float GetFloatValue(DataAccessField *field) = 0;
    virtual double GetDoubleValue(DataAccessField *field) = 0;
    virtual bool GetBoolValue(DataAccessField *field) = 0;
    virtual XString GetBoolDigit(DataAccessField *field) = 0;
    virtual bool IsNull(DataAccessField *field) = 0;

protected:
    // The source field of the column being written; hasColumn is false outside a write.
    DataAccessField *CurrentField(bool &hasColumn) const;
    // format(current field), or noColumn outside a write: the frame of every column converter that
    // reads its column's field.
    template <class Format> XString FormatCurrentField(const char *noColumn, Format format) {
        bool hasColumn;
        DataAccessField *field = CurrentField(hasColumn);
        return hasColumn ? format(field) : XString(noColumn);
    }
    // The field given, or (for null) the current field; hasColumn is false only for null outside a
    // write.
    DataAccessField *FieldOrCurrent(DataAccessField *field, bool &hasColumn) const;

    // The two halves of CreateAttendanceFromDB (dataaccessbaseattendance.cpp).
    void CreateStudentDailyAttendanceFromDB(bool filterStudents);
    void CreateStudentPeriodAttendanceFromDB(bool filterStudents);
    // What differs between the two halves, and the export of one half.
    struct CacheExport;
    void ExportCachedAttendance(const CacheExport &half, XVector &headerNames, bool filterStudents);
    // The steps of one half: the checks and log lines before the sections (false: the cache table
    // is missing), one section per header name, and the progress steps of the period tables read
    // that have no section.
    bool StartCachedAttendance(const CacheExport &half, XVector &headerNames);
    void StartCacheSection(const CacheExport &half, const XString &headerName);
    void WriteCacheSection(const CacheExport &half, const XString &headerName, bool filterStudents);
    // Writes the selected rows into the update file; returns how many it wrote, read counts the rows.
    int WriteChangedRows(sqlite::Query &query, const std::vector<AttendanceCacheSchema::Column> &columns,
                         bool filterStudents, int &read);
    void EndCacheSection();
    void StepForPeriodTablesWithoutSection(int sections);

    int m_connectionTimeout = 15;
    int m_commandTimeout = 30;
    int m_openAttempts = 1;
    int m_totalStudents = 0;
    int m_studentsAfterFilter = 0;
    // Owned XStringPair records (relation word -> category), sorted by key.
    XVector m_relationTable;
    XString m_dataSource;
    XString m_userId;
    // Never logged: connection strings go to the log only through MaskPassword.
    XString m_password;
};
