// The tables of the attendance cache, DAILY_ATT and PERIOD_ATT: their one column list and every
// statement the writer and the export run on them, built from that list, so that a column is named in
// one place and each statement's parameters or result columns are known by column, not by position.
#pragma once

#include "libraries/core/xstring.h"

#include <array>
#include <vector>

namespace sqlite {
class Query;
}

class AttendanceCacheSchema {
public:
    // The columns in the order the table declares them.
    enum Column {
        kStdkey,
        kAttdate,
        // The time frame of a record: "timeframe" (daily) or "perkey" (period or section).
        kTimeFrame,
        kReason,
        kExcused,
        kAbsent,
        kTardy,
        kTruant,
        kDiscipline,
        // The header name of the column that gave the time frame.
        kHeader,
        // The code last exported (NULL until then) and the code last read.
        kOldcode,
        kNewcode,
        kColumnCount
    };
    // One value per column; a statement reads only the columns it names.
    using RowValues = std::array<const XString *, kColumnCount>;

    // A statement and the columns of its parameters ?1, ?2, ... (or of its results), in order.
    struct Statement {
        XString sql;
        std::vector<Column> columns;
    };

    static const AttendanceCacheSchema &Daily();
    static const AttendanceCacheSchema &Period();
    // The schema of the cache table with that name; null for any other name.
    static const AttendanceCacheSchema *Find(const XString &table);

    const char *Table() const { return m_table; }
    bool IsDaily() const { return this == &Daily(); }
    const char *ColumnName(Column column) const;

    XString CreateTable() const;
    XString DropTable() const;
    // Sets code (kNewcode or kOldcode) and the five flags of the row with the record's key.
    Statement UpdateRow(Column code) const;
    // A new row; oldcode stays NULL, so the row is exported once.
    Statement InsertRow() const;
    // InsertRow, or where a row with the record's key is stored already, UpdateRow(kNewcode) of it:
    // one statement and one look-up of the key for a record with a code.
    Statement UpsertRow() const;
    // A row when the table holds a row read but not marked as sent since (SelectChanged's rows).
    XString SelectUnsentRow() const;
    // Empties newcode from the date ?1 on.
    XString BlankNewCode() const;
    // The changed rows of one section of the export, with the header name as a quoted literal.
    Statement SelectChanged(const XString &headerName, bool takesEmptyHeader) const;
    // Marks exported (oldcode := newcode) the rows SelectChanged selects for the header name ?1,
    // leaving out the students of UnmarkedStudents when keepUnmarked is set.
    XString MarkExported(bool takesEmptyHeader, bool keepUnmarked) const;

    // The temporary list of students whose rows a filtered export left out.
    static XString CreateUnmarkedStudents();
    static XString InsertUnmarkedStudent();
    static XString DropUnmarkedStudents();

    // The program's own record of the cache tables, one row per table (ELEMENT, the table's name), in
    // the style of the consumer's UPDATECONFIG: when the table was made (CREATED) and when rows of it
    // were last marked as sent (MARKED), as ISO text, the key masking its rows were written under
    // (MASKSTUDENTS, MASKSTAFF), the token of the run that made it or last marked its rows (TOKEN),
    // which names those rows as that run's send, and the consumer's take of the table as it stood then
    // (TAKE, see AttendanceCacheRecord). It is written in the transaction that makes, marks or drops
    // the table, so it never lags what the cache holds.
    static const char *RecordTable();
    static XString CreateRecordTable();
    // A row when the record table has the column (TOKEN, TAKE), which a cache of an earlier version
    // lacks, and the statement that adds it.
    static XString SelectRecordColumn(const char *column);
    static XString AddRecordColumn(const char *column);
    // Which of the cache tables and the record table the cache holds: the names, one per row.
    static XString SelectTables();
    // The record of the table ?1: CREATED, MARKED, MASKSTUDENTS, MASKSTAFF, then TOKEN withToken and
    // TAKE withTake (NULL without).
    static XString SelectRecord(bool withToken, bool withTake);
    // A new record of the table ?1, made at ?2 under the masking ?3 (students), ?4 (staff) by the
    // run of the token ?5 beside the consumer's take ?6, never marked; it replaces any record of a
    // table of that name before it.
    static XString ReplaceRecord();
    // The time ?2 at which rows of the table ?1 were last marked as sent, by the run of the token ?3,
    // beside the consumer's take ?4.
    static XString RecordMarked();
    // A row when the cache holds the consumer's UPDATECONFIG, and the consumer's takes of the table ?1
    // there (UPDATED), the last one read counting.
    static XString SelectTakeTable();
    static XString SelectTake();
    static XString DeleteRecord();

    // Binds ?n to the value of the n-th column of the statement. The values are not copied: they
    // must stay unchanged until the statement has been stepped.
    static void Bind(sqlite::Query &query, const std::vector<Column> &columns, const RowValues &values);

private:
    AttendanceCacheSchema(const char *table, const char *timeFrameColumn)
        : m_table(table), m_timeFrameColumn(timeFrameColumn) {}
    AttendanceCacheSchema(const AttendanceCacheSchema &) = delete;
    AttendanceCacheSchema &operator=(const AttendanceCacheSchema &) = delete;

    // "c1, c2, ..." of the columns.
    XString NameList(const std::vector<Column> &columns) const;
    // "c1=?n, c2=?n+1, ..." with the separator, numbering from first.
    XString Assignments(const std::vector<Column> &columns, int first, const char *separator) const;
    XString ChangedCondition() const;
    XString HeaderCondition(const XString &value, bool takesEmptyHeader, bool parenthesised) const;

    const char *m_table;
    const char *m_timeFrameColumn;
};
