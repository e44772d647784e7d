// The ADO implementation of the access layer: the one class of the export engine that talks to the
// source database. It holds the database type and the flags word that tune it, the connection
// string, the ADO connection and the record set of the current query, and the query model from which
// each export table's SELECT text is built. Its member functions live in several source files:
// odbcdataaccess.cpp (connection, database types, running queries and walking records),
// odbcdataaccessattendance.cpp (the attendance filter and SQL date literals), odbcdataaccessquery.cpp
// (the query model), odbcdataaccessfields.cpp (field readers) and odbcdataaccesschecks.cpp
// (existence checks and the schema log).
#pragma once

#include "dataaccessbase.h"
#include "databasetype.h"
#include "libraries/core/xdata.h"
#include "libraries/core/xdate.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xstring.h"
#include "libraries/core/xvector.h"
#include "sourcereaderror.h"

#include <memory>
#include <string>
#include <vector>

namespace ado {
class ComError;
class Connection;
class Field;
class Recordset;
class Variant;
} // namespace ado

class DataAccessField;
class DataAccessTable;
class ODBCCondition;
class ODBCField;
class ODBCOrder;
class ODBCTable;

// The flags word.
enum ODBCAccessFlags {
    kODBCFlagUnused = 0x01,            // not examined by this layer
    kODBCFlagCheckExistence = 0x02,    // tables and fields must exist before they join the query
    kODBCFlagFieldsByName = 0x04,      // record fields are read by name, not by SELECT-list position
    kODBCFlagForwardOnly = 0x08,       // queries open with a forward-only cursor
    kODBCFlagPessimisticLock = 0x10,   // queries lock pessimistically instead of read-only
    kODBCFlagExclusive = 0x20,         // the connection opens in exclusive share mode
    kODBCFlagLogTableOnMissing = 0x40, // a missing field logs the table's column names
    kODBCFlagTemplateChecks = 0x80,    // existence checks use the two member templates
};

class ODBCDataAccess : public DataAccessBase {
public:
    // TopSpeed stores a date as a day count whose day 0 (1800-12-28, also its "no date") is this
    // XDate day number (XDate counts from 1600-01-01).
    static constexpr int kTopSpeedDayZero = 73410;

    // Initialises COM and creates the ADO connection object; throws "Failed to initialize
    // connection." (code = the HRESULT) when that fails.
    ODBCDataAccess(int flags, int databaseType);
    ~ODBCDataAccess() override;

    // ---- the writer's and the base's pure operations, in slot order ----

    // Attendance filter (odbcdataaccessattendance.cpp).
    void FilterAttendance(const XDate &from, const XDate &to) override;
    void ClearAttendanceFilter() override;
    // Record walking (odbcdataaccess.cpp).
    bool GetFirstRecord() override;
    bool NextRecord() override;
    // Throws "While reading records: " and the COM error text of the move that ended the last walk,
    // once; nothing when the last move did not fail.
    void RaiseReadFailure() override;

    // Running queries (odbcdataaccess.cpp).
    bool OpenQuery() override;
    int ExecuteQuery() override;
    void Reconnect() override;
    void CloseQuery() override;
    int GetRecordCount() override;

    // --- query building (odbcdataaccessquery.cpp) ---
    void ClearQuery() override;
    XString BuildQuery() override;
    DataAccessField *AddCheckedField(DataAccessTable *table, const XString &name, bool required) override;
    DataAccessField *AddQueryField(DataAccessTable *table, const XString &name, bool flag = false) override;

    // The standard SQL quoting of outside text: a name between double quotes with every double quote
    // doubled, a string literal between single quotes with every single quote doubled. A value from
    // the run's parameters reaches a condition only through QuoteLiteral.
    static XString QuoteName(const XString &name);
    static XString QuoteLiteral(const XString &text);

    // Deletes every entry of the query lists; MAX field none, extra text "". Options stay.
    void ClearQueryLists();
    // Changes each time the query lists are emptied: a field pointer kept together with it names the
    // same field for as long as the number stays (no deleted field's address can come back meanwhile).
    unsigned QueryModelGeneration() const { return m_queryModelGeneration; }
    ODBCTable *AddTable(const XString &name, const XString &alias, bool required,
                        const XString &fromName = XString());
    ODBCTable *CheckAndAddTable(const XString &name, const XString &alias, bool required,
                                const XString &fromName = XString());
    ODBCField *AddField(DataAccessTable *table, const XString &name);
    ODBCField *CheckAndAddField(DataAccessTable *table, const XString &name, bool required);
    // DataAccessBase::AddColumnWithHeader without, respectively with, the custom-field texts.
    ODBCField *AddExportField(DataAccessTable *table, const XString &name, ColumnConverter converter,
                              const char *headerName, bool required = false, int command = 0);
    ODBCField *AddCustomExportField(DataAccessTable *table, const XString &name, ColumnConverter converter,
                                    const char *headerName, bool required, const char *customSource,
                                    const char *customTitle, const char *customKind, const char *customExtra,
                                    int command = 0);
    // A computed column over the source field's table and name: prefix, the field, suffix (in place
    // of ")") and " as " alias. A missing source field logs and gives none.
    ODBCField *AddExpressionField(const XString &prefix, ODBCField *source, const XString &suffix,
                                  const XString &alias);
    ODBCCondition *AddCondition(const XString &conjunction, DataAccessField *primary, const XString &op,
                                DataAccessField *second, int level = 0);
    ODBCCondition *AddValueCondition(const XString &conjunction, DataAccessField *primary, const XString &op,
                                     const XString &value, int level = 0);
    ODBCOrder *AddOrder(DataAccessField *field, bool descending = false);
    XString BuildAnsiJoinQuery();

    // Options of the query model.
    void SetDistinct(bool on) { m_distinct = on; }
    bool GetDistinct() const { return m_distinct; }
    void SetQuoteFieldNames(bool on) { m_quoteFieldNames = on; }
    void SetQuoteTableNames(bool on) { m_quoteTableNames = on; }
    void SetAnsiJoinMode(bool on) { m_ansiJoinMode = on; }
    void SetQualifyFields(bool on) { m_qualifyFields = on; }
    void SetSelectVerb(const XString &verb) { m_selectVerb = verb; }
    void SetRowLimit(int limit) { m_rowLimit = limit; }
    void SetExtraText(const XString &text) { m_extraText = text; }
    void SetMaxField(ODBCField *field) { m_maxField = field; }
    // Appends a literal join text (owned).
    void AddJoinText(const XString &text);
    // Appends an explicit GROUP BY entry.
    void AddGroupBy(ODBCField *field);

protected:
    // Pieces shared by BuildQuery and BuildAnsiJoinQuery; builder names the builder in the log lines.
    // Outside the SELECT list a field is always qualified by its table's alias.
    XString QualifiedField(const ODBCField &field) const;
    // Database type 2: the dBase file of the one table instead of SQL; false for every other type.
    bool BuildXBaseQuery(XString &query);
    void AppendSelectList(XString &query, const char *builder);
    void AppendFromTable(XString &query, const ODBCTable &table) const;
    // The WHERE clause over the given conditions (ODBCCondition, not owned by the vector).
    void AppendConditions(XString &query, const XVector &conditions, const char *builder);
    // GROUP BY, ORDER BY, the row limit and the final log line; clears the MAX field.
    void AppendGroupOrderLimit(XString &query, const char *builder);

public:
    // --- end of query building ---

    // --- field readers and existence checks (odbcdataaccessfields.cpp, odbcdataaccesschecks.cpp) ---
    XString GetStringValue(DataAccessField *field) override;
    XString GetFieldText(DataAccessField *field) override;
    XString GetFieldLine(DataAccessField *field) override;
    XData GetByteArrayValue(DataAccessField *field) override;
    XDate GetDateValue(DataAccessField *field) override;
    XDateTime GetDateTimeValue(DataAccessField *field) override;
    XTime GetTimeValue(DataAccessField *field) override;
    int GetIntValue(DataAccessField *field) override;
    int GetLongValue(DataAccessField *field) override;
    float GetFloatValue(DataAccessField *field) override;
    double GetDoubleValue(DataAccessField *field) override;
    bool GetBoolValue(DataAccessField *field) override;
    XString GetBoolDigit(DataAccessField *field) override;
    bool IsNull(DataAccessField *field) override;

    // New virtual operations of this class (the first four; the last two are below).
    virtual XString GetFieldTextNoZero(DataAccessField *field);
    virtual XString GetFieldTextNoNA(DataAccessField *field);
    virtual XString GetFieldLineNoZero(DataAccessField *field);
    virtual XDate GetDateValueNo1900(DataAccessField *field);

    // Value translation; each works on its own copy of the value.
    XString TranslateString(const ado::Variant &value);
    int TranslateInt(const ado::Variant &value);
    int TranslateLong(const ado::Variant &value);
    float TranslateFloat(const ado::Variant &value);
    double TranslateDouble(const ado::Variant &value);
    bool TranslateBool(const ado::Variant &value);

    // A new record set for the query about to run; "Failed to create query object for: %s".
    std::shared_ptr<ado::Recordset> CreateRecordset();
    int GetFieldCount();
    XString GetFieldName(int index);
    // The ADO type name of a result column, for the schema log.
    XString DataTypeName(int index);

    bool TableExists(const XString &connectionString, const XString &table, bool keepConnection);
    bool FieldExists(const XString &connectionString, const XString &table, const XString &field,
                     bool keepConnection);
    // Both answer false only when the source says the table or column is missing: its catalogue
    // question answers with no row, or its trial question fails and the driver's catalogue does not
    // list the name. A question that fails otherwise, or a catalogue that fails, throws
    // SourceReadError with the driver's message.
    bool DoTableExists(const XString &table);
    bool DoFieldExists(const XString &table, const XString &field);
    bool LogSchema();
    void LogTableContents(DataAccessTable *table);
    void SetTableExistsTemplate(const XString &text) { m_tableExistsTemplate = text; }
    void SetFieldExistsTemplate(const XString &text) { m_fieldExistsTemplate = text; }
    void SetPostgresCountMode(bool on) { m_postgresCountMode = on; }
    // --- end of field readers and existence checks ---

    // New virtual operations, after the four text readers above.
    virtual XString BuildConnectionString(const XString &dataSource, const char *userId,
                                          const char *password);
    // The date as a literal of the database type; 0 means this object's own type.
    virtual XString SQLDate(const XDate &date, int databaseType = kDbUnset);

    // ---- connection (odbcdataaccess.cpp) ----

    // Ends a successful extraction: disconnects (unless asked to keep the connection), saves
    // "SchoolConfig.xml", clears the run data and sends the closing progress lines.
    void FinishExtraction() override;
    // Starts the writer, connects, and logs the schema when the run asks for it.
    void StartExtraction(const XString &connectionString, bool keepConnection = false);

    XString DatabaseTypeName() const;
    // The name of a database type id; "" for an id without one.
    static const char *DatabaseTypeNameOf(int databaseType);
    void Connect(const XString &connectionString);
    void Disconnect();
    bool IsConnected();

    // Local date and time as "dd/mm/yyyy|hh:nn:ss" and a blank: the prefix of destructor log lines.
    static XString TimestampText();
    // The COM error's text with the connection's provider errors before it; also logged (level 8).
    XString FormatComError(const ado::ComError &error);
    XException MakeComException(const ado::ComError &error);
    XException MakeFieldStatusException(const ado::ComError &error, ado::Field &field);
    // The text of an ADO field status value ("Undefined field status." for an unknown one).
    static const char *FieldStatusText(int status);
    // Whether a field read that raised failure found no value to read rather than failing to read
    // one: the record has no such field, or the driver refused to convert the value it holds. The
    // converters that fall back to a text of their own do so only then; any other failure of a read
    // (the driver could not read the value) is a read error and goes on.
    static bool IsNoValueFailure(const XException &failure);
    // 1629 for a lost Oracle connection, 12170 for an Oracle time-out, else 1.
    static int ClassifyOracleError(const XString &text);

    // ---- running queries (odbcdataaccess.cpp) ----

    // Opens the record set on the SQL text: 0, or 1629 / 12170 for a lost Oracle connection.
    int RunQuery(const XString &sql);
    bool GetLastRecord();
    // Keeps a failed move for RaiseReadFailure (a move past the end is no failure).
    void RememberMoveFailure(const ado::ComError &error);
    // The record's field holding the value of a query field; null for database type 2.
    std::shared_ptr<ado::Field> GetFieldItem(DataAccessField *field);
    // True when the text opens as a query; the result is discarded.
    bool TrialQuery(const XString &sql);

    // ---- plain accessors ----
    int GetDatabaseType() const { return m_databaseType; }
    // Everything known about the current database type.
    const DatabaseType &DbType() const { return DatabaseType::Of(m_databaseType); }
    void SetDatabaseType(int type) { m_databaseType = type; }
    const XString &GetConnectionString() const { return m_connectionString; }
    void SetMSSQLCompactDates(bool on) { m_mssqlCompactDates = on; }
    void SetChangeDateField(ODBCField *field) { m_changeDateField = field; }
    void SetAltChangeDateField(ODBCField *field) { m_altChangeDateField = field; }
    ODBCField *GetChangeDateField() const { return m_changeDateField; }
    ODBCField *GetAltChangeDateField() const { return m_altChangeDateField; }
    const XVector &GetConditions() const { return m_conditions; }
    const XVector &GetFields() const { return m_fields; }
    const XVector &GetTables() const { return m_tables; }
    ado::Recordset *GetRecordset() const { return m_recordset.get(); }

protected:
    // MSSQL: "server;database" as server and database, with a trusted connection without a user.
    XString BuildMSSQLConnectionString(const DatabaseType::ConnectionRule &rule, const XString &dataSource,
                                       const char *userId, const char *password);
    // The SQL of an existence check by its rule and the object's options (odbcdataaccesschecks.cpp);
    // logFailedTrial: a trial question that does not open is logged.
    // catalogueQuestion receives whether the question chosen asks the database's catalogue.
    XString CheckQuestion(const DatabaseType::CheckRule &rule, const XString &table, const XString &field,
                          bool logFailedTrial, bool &catalogueQuestion);
    // Removes the conditions the last FilterAttendance appended.
    void RemoveAttendanceFilterConditions();

    // ---- the driver's catalogue, asked after a trial question failed (odbcdataaccesschecks.cpp) ----
    // kColumnsUnknown: the table is listed, and the driver has no SQLColumns to list its columns.
    enum class Listing { kListed, kNotListed, kNoCatalogue, kColumnsUnknown };
    // Whether the driver's catalogue lists the table (and the field, when one is given), names compared
    // without case. The catalogue is read afresh each time, after the failure it is to judge: a name
    // may have gone or come back since an earlier check. A driver without SQLColumns still lists the
    // tables, one without SQLTables still lists the columns (a table is listed when it has a column);
    // only a driver with neither answers kNoCatalogue. Each function's absence is remembered per
    // connection string. A catalogue that fails throws SourceReadError.
    Listing CatalogueListing(const XString &table, const XString *field);
    // kNoCatalogue, with the warning of a driver without catalogue functions once per run.
    Listing NoCatalogue();
    // For a driver without SQLColumns: whether the columns of a query of the table (without rows) hold
    // the field. A query that fails throws SourceReadError with that query's own failure: "While
    // checking the <CheckedName>, reading the table's columns failed: " and its text.
    bool QueriedColumnsHold(const XString &table, const XString &field);
    // The answer of a check whose question failed to open (error): false when the trial question
    // failed for a name the catalogue does not list; SourceReadError otherwise.
    bool AnswerFailedQuestion(const ado::ComError &error, const ado::Recordset &check, bool catalogueQuestion,
                              const XString &table, const XString *field);
    // The check's result counted (countAll), or moved to its first record (1 when there is one), in
    // place of the object's own record set; a move that failed throws CheckReadError.
    int ReadCheckRecords(const std::shared_ptr<ado::Recordset> &check, bool countAll, const XString &table,
                         const XString *field);
    // "While checking the <CheckedName>: " and the driver's text.
    static SourceReadError CheckReadError(const XString &table, const XString *field, const char *text);
    // "table T" or "column F of table T", for the messages of a failed check.
    static XString CheckedName(const XString &table, const XString *field);

    int m_flags;
    int m_databaseType;
    // Next SELECT-list position.
    int m_fieldSequence = 0;
    unsigned m_queryModelGeneration = 0;
    bool m_distinct = false;
    bool m_quoteFieldNames = false;
    bool m_quoteTableNames = false;
    bool m_ansiJoinMode = false;
    // One-shot switch of the Postgres table check.
    bool m_postgresCountMode = false;
    bool m_qualifyFields = true;
    bool m_mssqlCompactDates = false;
    // The string last given to Connect; Reconnect reuses it.
    XString m_connectionString;
    XString m_tableExistsTemplate{"SELECT * FROM %s"};
    XString m_fieldExistsTemplate{"SELECT %s FROM %s"};
    // Replaces "SELECT" when not empty.
    XString m_selectVerb;
    // " LIMIT " and the number, when not 0.
    int m_rowLimit = 0;
    bool m_keepConnection = false;
    std::shared_ptr<ado::Connection> m_connection;
    // The result of the current query; at most one at a time.
    std::shared_ptr<ado::Recordset> m_recordset;
    // The query model; every entry is owned and lives until the model is cleared.
    XVector m_tables{5};     // ODBCTable
    XVector m_fields{5};     // ODBCField
    XVector m_conditions{5}; // ODBCCondition
    XVector m_joinTexts{5};  // XString
    XVector m_orders{2};     // ODBCOrder
    XVector m_groupBy{1};    // ODBCOrder (direction unused)
    // Text inserted before WHERE.
    XString m_extraText;
    // The SELECT-list field wrapped in MAX( ).
    ODBCField *m_maxField = nullptr;
    // The attendance filter's fields.
    ODBCField *m_changeDateField = nullptr;
    ODBCField *m_altChangeDateField = nullptr;
    // Set while the attendance filter holds a window: the window queries are read forward-only,
    // so that memory does not grow with the rows of a window, and are not counted beforehand.
    bool m_windowForwardOnly = false;
    // The connection string the driver's catalogue was last asked on, and which of its functions
    // (SQLTables, SQLColumns) that driver lacks.
    XString m_catalogueSource;
    bool m_noTableCatalogue = false;
    bool m_noColumnCatalogue = false;
    bool m_noCatalogueWarned = false;
    // Whether the last move (first, next or last record) failed, and its COM error text: the moves
    // answer false for the end and for a failure alike, and only this tells a reader which it was.
    bool m_moveFailed = false;
    XString m_moveFailure;
};
