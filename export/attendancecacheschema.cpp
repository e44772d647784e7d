// The column list of the attendance cache tables and the statements built from it. The texts are
// the ones earlier caches were written and read with, so a cache file carries over between versions.
#include "attendancecacheschema.h"

#include "libraries/sqlitewrapper/cpp/query.h"

#include <sqlite3.h>

namespace {

using Column = AttendanceCacheSchema::Column;

// Name (null: the table's own time-frame column) and declared type, in declaration order.
struct ColumnDefinition {
    // A null name is resolved by ColumnName, which needs a schema object; the static statements
    // read this field directly, so they may only do so for columns with a fixed name, such as
    // stdkey.
    const char *name;
    const char *type;
};
// Indexed by Column, so the rows must stand in the order of the enum. The array size catches a row
// too many, but not two rows swapped, which would give columns each other's names and types.
const ColumnDefinition kColumns[AttendanceCacheSchema::kColumnCount] = {
    {"stdkey", "VARCHAR(100)"}, {"attdate", "DATETIME"},     {nullptr, "VARCHAR(100)"},
    {"reason", "VARCHAR(100)"}, {"excused", "VARCHAR(100)"}, {"absent", "VARCHAR(100)"},
    {"tardy", "VARCHAR(100)"},  {"truant", "VARCHAR(100)"},  {"discipline", "VARCHAR(100)"},
    {"header", "VARCHAR(10)"},  {"oldcode", "VARCHAR(100)"}, {"newcode", "VARCHAR(100)"},
};

// A record is one row per key: the primary key, and what the row statements match.
const std::vector<Column> kKey = {AttendanceCacheSchema::kStdkey, AttendanceCacheSchema::kAttdate,
                                  AttendanceCacheSchema::kTimeFrame, AttendanceCacheSchema::kHeader};
// What a later read of the record changes besides its code; the reason of a stored row stays.
const std::vector<Column> kFlags = {AttendanceCacheSchema::kExcused, AttendanceCacheSchema::kAbsent,
                                    AttendanceCacheSchema::kTardy, AttendanceCacheSchema::kTruant,
                                    AttendanceCacheSchema::kDiscipline};
// The record's values with the time frame after the flags, then what a statement adds of the key
// and the codes.
const std::vector<Column> kRecordValues = {
    AttendanceCacheSchema::kStdkey,  AttendanceCacheSchema::kAttdate,    AttendanceCacheSchema::kReason,
    AttendanceCacheSchema::kExcused, AttendanceCacheSchema::kAbsent,     AttendanceCacheSchema::kTardy,
    AttendanceCacheSchema::kTruant,  AttendanceCacheSchema::kDiscipline, AttendanceCacheSchema::kTimeFrame};

// The first list is taken by value, so extending it leaves shared lists such as kRecordValues
// unchanged.
std::vector<Column> Joined(std::vector<Column> first, const std::vector<Column> &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const char *const kUnmarkedStudents = "unmarked_students";

const char *const kRecordTable = "BRIDGECONFIG";
// The record table's columns in declaration order; the statements below name them in this order.
const ColumnDefinition kRecordColumns[] = {
    {"ELEMENT", "TEXT PRIMARY KEY"}, {"CREATED", "TEXT"}, {"MARKED", "TEXT"}, {"MASKSTUDENTS", "TEXT"},
    {"MASKSTAFF", "TEXT"},           {"TOKEN", "TEXT"},   {"TAKE", "TEXT"},
};

} // namespace

// The one instance for the daily table, made at the first call. IsDaily compares addresses with
// it, which is why the class cannot be copied.
const AttendanceCacheSchema &AttendanceCacheSchema::Daily() {
    static const AttendanceCacheSchema daily("DAILY_ATT", "timeframe");
    return daily;
}

const AttendanceCacheSchema &AttendanceCacheSchema::Period() {
    static const AttendanceCacheSchema period("PERIOD_ATT", "perkey");
    return period;
}

const AttendanceCacheSchema *AttendanceCacheSchema::Find(const XString &table) {
    for (const AttendanceCacheSchema *schema : {&Daily(), &Period()})
        if (table == schema->Table())
            return schema;
    return nullptr;
}

const char *AttendanceCacheSchema::ColumnName(Column column) const {
    const char *name = kColumns[column].name;
    return name ? name : m_timeFrameColumn;
}

XString AttendanceCacheSchema::NameList(const std::vector<Column> &columns) const {
    XString text;
    for (Column column : columns) {
        if (!text.IsEmpty())
            text += ", ";
        text += ColumnName(column);
    }
    return text;
}

// The numbering has to continue where an earlier list in the same statement stopped. With first 7
// and " AND ", the key of the daily table becomes "stdkey=?7 AND attdate=?8 AND timeframe=?9 AND
// header=?10".
XString AttendanceCacheSchema::Assignments(const std::vector<Column> &columns, int first,
                                           const char *separator) const {
    XString text;
    int number = first;
    for (Column column : columns) {
        if (number != first)
            text += separator;
        text += XString(ColumnName(column)) + "=?" + XString(number++);
    }
    return text;
}

// Each column leaves a trailing ", " behind it, which the PRIMARY KEY clause then follows. That
// key is also what UpsertRow names as its conflict target, so both are built from kKey.
XString AttendanceCacheSchema::CreateTable() const {
    XString columns;
    for (int c = 0; c < kColumnCount; ++c)
        columns += XString(ColumnName(static_cast<Column>(c))) + " " + kColumns[c].type + ", ";
    return XString("CREATE TABLE ") + m_table + " (" + columns + "PRIMARY KEY (" + NameList(kKey) + "))";
}

XString AttendanceCacheSchema::DropTable() const { return XString("DROP TABLE ") + m_table; }

// The code and the five flags take ?1 to ?6 and the four key columns ?7 to ?10. The returned
// column list is joined in the same order, which is what lets Bind put each value at its
// parameter.
AttendanceCacheSchema::Statement AttendanceCacheSchema::UpdateRow(Column code) const {
    const std::vector<Column> set = Joined({code}, kFlags);
    const XString sql = XString("UPDATE ") + m_table + " SET " + Assignments(set, 1, ", ") + " WHERE " +
                        Assignments(kKey, static_cast<int>(set.size()) + 1, " AND ");
    return {sql, Joined(set, kKey)};
}

// Nine record values, then header and newcode, make ?1 to ?11. Since oldcode is not named, SQLite
// stores NULL there, and ChangedCondition takes the row as changed once its newcode is not NULL.
AttendanceCacheSchema::Statement AttendanceCacheSchema::InsertRow() const {
    const std::vector<Column> columns = Joined(kRecordValues, {kHeader, kNewcode});
    XString values;
    for (size_t n = 1; n <= columns.size(); ++n)
        values += XString(n == 1 ? "?" : ", ?") + XString(static_cast<int>(n));
    return {XString("INSERT INTO ") + m_table + " (" + NameList(columns) + ") VALUES (" + values + ")",
            columns};
}

// The update part reads the rejected row through "excluded", so it adds no parameters and
// InsertRow's column list still fits the whole statement. A stored row keeps its reason and its
// oldcode; the latter is what its new code is later compared with.
AttendanceCacheSchema::Statement AttendanceCacheSchema::UpsertRow() const {
    Statement statement = InsertRow();
    XString set;
    for (Column column : Joined({kNewcode}, kFlags)) {
        if (!set.IsEmpty())
            set += ", ";
        set += XString(ColumnName(column)) + "=excluded." + ColumnName(column);
    }
    statement.sql += " ON CONFLICT (" + NameList(kKey) + ") DO UPDATE SET " + set;
    return statement;
}

// The code becomes an empty text, not NULL, because ChangedCondition passes over a NULL newcode. A
// row last exported as 'A' then has '' against 'A' and counts as changed, so the removal of the
// code is exported too.
XString AttendanceCacheSchema::BlankNewCode() const {
    return XString("UPDATE ") + m_table + " SET " + ColumnName(kNewcode) + "='' WHERE " +
           ColumnName(kAttdate) + " >= ?1";
}

// No header is looked at here, so a changed row of any section is enough, and LIMIT 1 ends the
// search at the first.
XString AttendanceCacheSchema::SelectUnsentRow() const {
    return XString("SELECT 1 FROM ") + m_table + " WHERE " + ChangedCondition() + " LIMIT 1";
}

// In SQL a comparison with NULL is not true, so a row never exported needs the separate IS NULL
// test: newcode 'T' with oldcode NULL is changed, 'T' with 'T' is not. The OR is enclosed, so
// further conditions can be added with AND.
XString AttendanceCacheSchema::ChangedCondition() const {
    const XString newcode = ColumnName(kNewcode), oldcode = ColumnName(kOldcode);
    return newcode + " IS NOT NULL AND (" + newcode + " <> " + oldcode + " OR " + oldcode + " IS NULL)";
}

// AND binds tighter than OR, so the two header tests must be enclosed before they join another
// condition. Without the parentheses, rows with an empty header would match even when they are
// unchanged.
XString AttendanceCacheSchema::HeaderCondition(const XString &value, bool takesEmptyHeader,
                                               bool parenthesised) const {
    const XString header = ColumnName(kHeader);
    XString condition = header + " = " + value;
    if (takesEmptyHeader)
        condition += " OR " + header + " = ''";
    return (parenthesised || takesEmptyHeader) ? "(" + condition + ")" : condition;
}

AttendanceCacheSchema::Statement AttendanceCacheSchema::SelectChanged(const XString &headerName,
                                                                      bool takesEmptyHeader) const {
    // SQLite's own quoting, so a header name with a quote in it can neither break the statement nor
    // change what it matches.
    char *quoted = sqlite3_mprintf("'%q'", headerName.GetText());
    const XString literal(quoted ? quoted : "''");
    // Memory from sqlite3_mprintf has to go back through sqlite3_free, which does nothing for
    // null.
    sqlite3_free(quoted);
    // The results are the nine record values, then oldcode and newcode as the tenth and eleventh.
    // The header is only matched, not returned.
    const std::vector<Column> columns = Joined(kRecordValues, {kOldcode, kNewcode});
    return {XString("SELECT ") + NameList(columns) + " FROM " + m_table + " WHERE " + ChangedCondition() +
                " AND " + HeaderCondition(literal, takesEmptyHeader, false),
            columns};
}

// Shares its conditions with SelectChanged, so both must be called with the same header name and
// takesEmptyHeader to cover the same rows. A marked row has equal codes and no longer meets
// ChangedCondition: 'A' to 'T' becomes 'T' and 'T', and a second run passes it over.
XString AttendanceCacheSchema::MarkExported(bool takesEmptyHeader, bool keepUnmarked) const {
    XString sql = XString("UPDATE ") + m_table + " SET " + ColumnName(kOldcode) + "=" + ColumnName(kNewcode) +
                  " WHERE " + ChangedCondition() + " AND " + HeaderCondition("?1", takesEmptyHeader, true);
    // The temporary list must exist on this connection before the statement is prepared. It must
    // hold no NULL either, since NOT IN against a list with a NULL is never true and no row would
    // be marked.
    if (keepUnmarked)
        sql += XString(" AND ") + ColumnName(kStdkey) + " NOT IN (SELECT " + kColumns[kStdkey].name +
               " FROM temp." + kUnmarkedStudents + ")";
    return sql;
}

// A temporary table belongs to its connection. IF NOT EXISTS leaves the students of an earlier
// list in place, so a fresh list needs DropUnmarkedStudents first.
XString AttendanceCacheSchema::CreateUnmarkedStudents() {
    return XString("CREATE TEMP TABLE IF NOT EXISTS ") + kUnmarkedStudents + " (" + kColumns[kStdkey].name +
           " PRIMARY KEY)";
}

// A student with several rows may be added repeatedly; OR IGNORE skips a key already listed.
XString AttendanceCacheSchema::InsertUnmarkedStudent() {
    return XString("INSERT OR IGNORE INTO temp.") + kUnmarkedStudents + " (" + kColumns[kStdkey].name +
           ") VALUES (?1)";
}

XString AttendanceCacheSchema::DropUnmarkedStudents() {
    return XString("DROP TABLE temp.") + kUnmarkedStudents;
}

const char *AttendanceCacheSchema::RecordTable() { return kRecordTable; }

// An existing table is left as it is, even when it lacks newer columns; those come through
// AddRecordColumn.
XString AttendanceCacheSchema::CreateRecordTable() {
    XString columns;
    for (const ColumnDefinition &column : kRecordColumns)
        columns += XString(columns.IsEmpty() ? "" : ", ") + column.name + " " + column.type;
    return XString("CREATE TABLE IF NOT EXISTS ") + kRecordTable + " (" + columns + ")";
}

XString AttendanceCacheSchema::SelectTables() {
    return XString("SELECT name FROM sqlite_master WHERE type='table' AND name IN ('") + Daily().Table() +
           "', '" + Period().Table() + "', '" + kRecordTable + "')";
}

XString AttendanceCacheSchema::SelectRecordColumn(const char *column) {
    return XString("SELECT 1 FROM pragma_table_info('") + kRecordTable + "') WHERE name='" + column + "'";
}

// SQLite refuses to add a column that is already there, so SelectRecordColumn has to be asked
// first. Rows already stored read NULL in the new column.
XString AttendanceCacheSchema::AddRecordColumn(const char *column) {
    return XString("ALTER TABLE ") + kRecordTable + " ADD COLUMN " + column + " TEXT";
}

// Naming a column the table lacks would make the statement fail to prepare. NULL in its place
// keeps the positions fixed, so the token is result 4 and the take result 5, counted from 0, in
// either case.
XString AttendanceCacheSchema::SelectRecord(bool withToken, bool withTake) {
    return XString("SELECT CREATED, MARKED, MASKSTUDENTS, MASKSTAFF, ") + (withToken ? "TOKEN" : "NULL") +
           ", " + (withTake ? "TAKE" : "NULL") + " FROM " + kRecordTable + " WHERE ELEMENT=?1";
}

// ELEMENT is the primary key, so the old row of the table is deleted as a whole and its mark goes
// with it.
XString AttendanceCacheSchema::ReplaceRecord() {
    return XString("INSERT OR REPLACE INTO ") + kRecordTable +
           " (ELEMENT, CREATED, MARKED, MASKSTUDENTS, MASKSTAFF, TOKEN, TAKE) VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6)";
}

// Changes nothing when the table has no record, and leaves CREATED and both masks as they were.
XString AttendanceCacheSchema::RecordMarked() {
    return XString("UPDATE ") + kRecordTable + " SET MARKED=?2, TOKEN=?3, TAKE=?4 WHERE ELEMENT=?1";
}

// Asked before SelectTake, which cannot be prepared in a cache without UPDATECONFIG.
XString AttendanceCacheSchema::SelectTakeTable() {
    return "SELECT 1 FROM sqlite_master WHERE type='table' AND name='UPDATECONFIG'";
}

XString AttendanceCacheSchema::SelectTake() { return "SELECT UPDATED FROM UPDATECONFIG WHERE ELEMENT=?1"; }

XString AttendanceCacheSchema::DeleteRecord() {
    return XString("DELETE FROM ") + kRecordTable + " WHERE ELEMENT=?1";
}

void AttendanceCacheSchema::Bind(sqlite::Query &query, const std::vector<Column> &columns,
                                 const RowValues &values) {
    // The record's texts outlive the step they are bound for, so SQLite need not copy them. Each
    // is bound up to its first NUL, as a C string reads.
    for (size_t n = 0; n < columns.size(); ++n) {
        // Values are looked up by column and bound by position, so one RowValues serves statements
        // of different order: for UpdateRow(kNewcode), ?1 gets values[kNewcode], for InsertRow
        // values[kStdkey].
        const XString *value = values[columns[n]];
        query.BindStaticText(static_cast<int>(n) + 1, value ? value->GetText() : nullptr,
                             value ? value->Find('\0') : 0);
    }
}
