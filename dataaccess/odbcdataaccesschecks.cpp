// Existence checks and schema logging of the ADO access layer. Each check asks the database one small
// question in the dialect of its type (a catalogue query, or a query that only runs when the table or
// column exists) on a record set of its own, and answers false on every failure: a missing optional
// table or column must let a run go on.
#include "odbcdataaccess.h"

#include "adoconstants.h"
#include "adofield.h"
#include "adofieldcollection.h"
#include "adorecordset.h"
#include "adovariant.h"
#include "comerror.h"
#include "dataaccesstable.h"
#include "win32text.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace {

// How a check decides once its query has opened.
enum class CheckTest {
    Runs,   // opening is enough
    Count,  // the result has at least one record
    Value,  // the first column of the first record is above 0
    Passes, // nothing is asked
    Fails,  // nothing is known for the type: the query is empty
};

constexpr std::uint64_t Types(std::initializer_list<int> ids) {
    std::uint64_t mask = 0;
    for (int id : ids)
        mask |= std::uint64_t(1) << id;
    return mask;
}

bool HasType(std::uint64_t mask, int type) { return type >= 0 && type < 64 && (mask >> type) & 1; }

// The order in which a query takes the names: t the table, f the field, t' the table for Postgres.
enum class Names { T, FT, TF, TFT, PostgresTF };

struct CheckSql {
    std::uint64_t types;
    const char *sql; // null: no query
    CheckTest test;
    Names names;
};

// Table checks of the types whose question does not depend on the object's options; 9, 10 and 18
// are decided in DoTableExists. A catalogue query always runs, so it is decided by its rows.
// SQLite compares names ignoring case, as it resolves them, and a view answers like a table.
const CheckSql kTableChecks[] = {
    {Types({1, 3, 22}), "SELECT * FROM %s", CheckTest::Runs, Names::T},
    {Types({4, 14}), "SELECT COUNT(*) FROM %s", CheckTest::Runs, Names::T},
    {Types({5}),
     "SELECT name FROM sysobjects WHERE (xtype = 'U' OR xtype = 'V') AND UPPER(name) = UPPER('%s')",
     CheckTest::Count, Names::T},
    {Types({6}), "SELECT TABLE_NAME FROM information_schema.TABLES T WHERE (table_name = '%s')",
     CheckTest::Count, Names::T},
    {Types({7}),
     "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = '%s' COLLATE NOCASE",
     CheckTest::Count, Names::T},
    {Types({11, 12, 13}),
     "SELECT DISTINCT table_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('%s')",
     CheckTest::Count, Names::T},
    {Types({15}),
     "SELECT name FROM sysobjects WHERE (type = 'U' OR type = 'V') AND UPPER(name) = UPPER('%s')",
     CheckTest::Count, Names::T},
    {Types({16}), "SELECT DISTINCT tbl FROM sysprogress.\"SYSTABLES\" WHERE UPPER(tbl) = UPPER('%s')",
     CheckTest::Count, Names::T},
    {Types({19, 20}), "Select COUNT(*) From %s", CheckTest::Runs, Names::T},
    {Types({21}), "Select COUNT(*) From %s", CheckTest::Value, Names::T},
    {Types({23}), nullptr, CheckTest::Passes, Names::T},
};

// Field checks; 9, 18 and 19
// are decided in DoFieldExists. A double-quoted column name is always qualified by its table: SQLite
// (and Access) read a double-quoted name that matches no column as a string, which would let the
// query run for a column that does not exist. Where only running matters, the query names the
// column and asks for no row ("Where 1=0"): it fails for a missing column as a count does, without
// reading the table, whose attendance tables hold millions of rows.
const CheckSql kFieldChecks[] = {
    {Types({1, 3, 14, 22}), "SELECT %s FROM %s", CheckTest::Runs, Names::FT},
    {Types({4}), "SELECT %s FROM %s WHERE 1=0", CheckTest::Runs, Names::FT},
    {Types({5, 15}),
     "SELECT syscolumns.name FROM syscolumns JOIN sysobjects ON syscolumns.id=sysobjects.id WHERE "
     "UPPER(sysobjects.name) = UPPER('%s') AND UPPER(syscolumns.name) = UPPER('%s')",
     CheckTest::Count, Names::TF},
    {Types({6}),
     "SELECT column_name FROM information_schema.COLUMNS C WHERE (table_name = '%s' AND column_name = '%s')",
     CheckTest::Count, Names::TF},
    {Types({7}), "SELECT name FROM pragma_table_info('%s') WHERE name = '%s' COLLATE NOCASE",
     CheckTest::Count, Names::TF},
    {Types({10}),
     "SELECT attname AS testfield FROM pg_class, pg_attribute WHERE relname = %s AND pg_class.oid = attrelid "
     " AND "
     "attnum > 0 AND attname='%s'",
     CheckTest::Count, Names::PostgresTF},
    {Types({11, 12, 13}),
     "SELECT column_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('%s') AND UPPER(column_name) = "
     "UPPER('%s')",
     CheckTest::Count, Names::TF},
    {Types({16}),
     "SELECT \"_Field-Name\" FROM pub.\"_field\" WHERE \"_Field-Name\" = '%s' AND \"_file-recid\" = (SELECT "
     "ROWID "
     "FROM pub.\"_file\" WHERE \"_file-name\" = '%s')",
     CheckTest::Count, Names::FT},
    {Types({20}), "SELECT \"%s\".\"%s\" FROM \"%s\"", CheckTest::Runs, Names::TFT},
    // A count always has its one record, so running decides, as it does for the query without rows.
    {Types({21}), "Select %s From %s Where 1=0", CheckTest::Runs, Names::FT},
    {Types({23}), nullptr, CheckTest::Passes, Names::T},
};

const CheckSql *FindCheck(const CheckSql *begin, const CheckSql *end, int type) {
    for (const CheckSql *row = begin; row != end; ++row)
        if (HasType(row->types, type))
            return row;
    return nullptr;
}

struct SchemaSql {
    std::uint64_t types;
    const char *sql;
};

const SchemaSql kSchemaQueries[] = {
    {Types({5, 15}),
     "SELECT sysobjects.name as table_name, syscolumns.name as column_name FROM syscolumns JOIN "
     "sysobjects ON syscolumns.id=sysobjects.id"},
    {Types({6}),
     "SELECT table_name as table_name, column_name as column_name FROM information_schema.COLUMNS C"},
    {Types({7}), "SELECT name as table_name, sql as column_name FROM sqlite_master "},
    {Types({10}), "SELECT relname as table_name, attname as column_name FROM pg_class, pg_attribute WHERE "
                  "pg_class.oid = attrelid  AND attnum > 0"},
    {Types({11, 12, 13}),
     "SELECT table_name as table_name, column_name as column_name FROM all_tab_columns "},
};

// Every "%s" of format, in order, takes the next name. A placeholder that the format puts right
// after a single quote takes the name with its single quotes doubled, one after a double quote with
// its double quotes doubled, so a name cannot end the quotes it stands in. "%%" is a percent sign.
XString FillNames(const XString &format, std::initializer_list<XString> names) {
    auto next = names.begin();
    XString result;
    const char *text = format.GetText();
    for (int i = 0; i < format.GetLength(); ++i) {
        if (text[i] == '%' && text[i + 1] == '%') {
            result += "%";
            ++i;
            continue;
        }
        if (text[i] != '%' || text[i + 1] != 's') {
            result += XString(text[i]);
            continue;
        }
        ++i;
        if (next == names.end())
            continue;
        const XString &name = *next++;
        const char quote = i >= 2 ? text[i - 2] : '\0';
        if (quote != '\'' && quote != '"') {
            result += name;
            continue;
        }
        for (int k = 0; k < name.GetLength(); ++k) {
            const char c = name.GetText()[k];
            result += XString(c);
            if (c == quote)
                result += XString(c);
        }
    }
    return result;
}

XString PostgresName(XString name);

XString FillFieldCheck(const CheckSql &row, const XString &t, const XString &f) {
    switch (row.names) {
    case Names::FT:
        return FillNames(row.sql, {f, t});
    case Names::TF:
        return FillNames(row.sql, {t, f});
    case Names::TFT:
        return FillNames(row.sql, {t, f, t});
    case Names::PostgresTF:
        return FillNames(row.sql, {PostgresName(t), f});
    default:
        return FillNames(row.sql, {t});
    }
}

// The Postgres catalogue queries compare the table name as a string: a name the caller quoted for
// Postgres has its double quotes turned into single ones, and a bare name becomes a string literal
// too (written as it stands, PostgreSQL would read it as a column name and the query would fail).
XString PostgresName(XString name) {
    if (name.Find('"') == name.GetLength())
        return ODBCDataAccess::QuoteLiteral(name);
    name.Replace('"', '\'');
    return name;
}

std::u16string Wide(const XString &text) { return win32::AnsiToUtf16(text.GetText(), text.GetLength()); }

// Puts a check's record set in the place of the access object's own while the result is counted or
// read, and the own one back afterwards, also when that fails.
class SwappedRecordset {
public:
    SwappedRecordset(std::shared_ptr<ado::Recordset> &slot, const std::shared_ptr<ado::Recordset> &check)
        : m_slot(slot), m_saved(slot) {
        m_slot = check;
    }
    ~SwappedRecordset() { m_slot = m_saved; }
    SwappedRecordset(const SwappedRecordset &) = delete;
    SwappedRecordset &operator=(const SwappedRecordset &) = delete;

private:
    std::shared_ptr<ado::Recordset> &m_slot;
    std::shared_ptr<ado::Recordset> m_saved;
};

// Closes a check's record set when the check ends, whatever its answer.
class ClosingRecordset {
public:
    explicit ClosingRecordset(std::shared_ptr<ado::Recordset> recordset)
        : m_recordset(std::move(recordset)) {}
    ~ClosingRecordset() {
        try {
            if (m_recordset && m_recordset->State() == ado::adStateOpen)
                m_recordset->Close();
        } catch (...) {
            // A check's answer does not depend on closing its own result.
        }
    }
    ClosingRecordset(const ClosingRecordset &) = delete;
    ClosingRecordset &operator=(const ClosingRecordset &) = delete;

private:
    std::shared_ptr<ado::Recordset> m_recordset;
};

const char kTableQueryLog[] = "Table Exists query:";
const char kUnknownTableError[] = "Unknown Error occured in DoTableExists";
const char kUnknownFieldError[] = "Unknown Error in DoFieldExists";

} // namespace

bool ODBCDataAccess::TableExists(const XString &connectionString, const XString &table, bool keepConnection) {
    const bool wasConnected = IsConnected();
    if (!wasConnected)
        Connect(connectionString);
    const bool exists = DoTableExists(table);
    if (!wasConnected && !keepConnection)
        Disconnect();
    return exists;
}

bool ODBCDataAccess::FieldExists(const XString &connectionString, const XString &table, const XString &field,
                                 bool keepConnection) {
    const bool wasConnected = IsConnected();
    if (!wasConnected)
        Connect(connectionString);
    const bool exists = DoFieldExists(table, field);
    if (!wasConnected && !keepConnection)
        Disconnect();
    return exists;
}

bool ODBCDataAccess::DoTableExists(const XString &table) {
    JobLog(9, kTableQueryLog + table);
    if (m_databaseType == kDbDBaseXBase) {
        JobLog(8, "Need to define USE_XBASE!!");
        return false;
    }
    try {
        std::shared_ptr<ado::Recordset> check = CreateRecordset();
        ClosingRecordset closing(check);

        XString sql;
        CheckTest test = CheckTest::Count;
        if (m_flags & kODBCFlagTemplateChecks) {
            sql = FillNames(m_tableExistsTemplate, {table});
            test = CheckTest::Runs;
        } else if (m_databaseType == kDbAccess) {
            sql = FillNames("SELECT Name FROM MSysObjects WHERE Type=1 AND Flags=0 AND Name='%s'", {table});
            if (!TrialQuery(sql))
                sql = FillNames(m_quoteTableNames ? "Select COUNT(*) From \"%s\"" : "Select COUNT(*) From %s",
                                {table});
        } else if (m_databaseType == kDbPostgres) {
            sql = m_postgresCountMode ? FillNames("SELECT COUNT(*) FROM %s", {table})
                                      : FillNames("SELECT tablename FROM pg_tables WHERE tableowner = "
                                                  "current_user AND tablename = %s",
                                                  {PostgresName(table)});
            m_postgresCountMode = false;
        } else if (m_databaseType == kDbInformix) {
            sql = FillNames("SELECT COUNT(*) FROM systables WHERE tabname = '%s'", {table});
            if (!TrialQuery(sql))
                sql = FillNames("Select COUNT(*) From %s", {table});
            test = CheckTest::Value;
        } else if (const CheckSql *row =
                       FindCheck(std::begin(kTableChecks), std::end(kTableChecks), m_databaseType)) {
            if (row->sql)
                sql = FillNames(row->sql, {table});
            test = row->test;
        } else if (m_databaseType == kDbUnset || m_databaseType == kDbDB2 || m_databaseType == kDbMimer) {
            throw XException("DB Type not defined for TableExists yet, feel free to do so.");
        } else {
            test = CheckTest::Fails;
        }
        if (test == CheckTest::Passes)
            return true;

        JobLog(9, kTableQueryLog + sql);
        check->Open(Wide(sql), m_connection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
        switch (test) {
        case CheckTest::Runs:
            return true;
        case CheckTest::Count: {
            SwappedRecordset swapped(m_recordset, check);
            return GetRecordCount() > 0;
        }
        case CheckTest::Value: {
            SwappedRecordset swapped(m_recordset, check);
            return GetFirstRecord() && TranslateInt(check->Fields().Item(ado::Variant::I2(0))->Value()) > 0;
        }
        default:
            return false;
        }
    } catch (const ado::ComError &error) {
        JobLog(8, FormatComError(error));
        return false;
    } catch (...) {
        JobLog(8, kUnknownTableError);
        return false;
    }
}

bool ODBCDataAccess::DoFieldExists(const XString &table, const XString &field) {
    if (m_databaseType == kDbDBaseXBase)
        return false;
    try {
        std::shared_ptr<ado::Recordset> check = CreateRecordset();
        ClosingRecordset closing(check);

        XString sql;
        CheckTest test = CheckTest::Count;
        if (m_flags & kODBCFlagTemplateChecks) {
            sql = FillNames(m_fieldExistsTemplate, {field, table});
            test = CheckTest::Runs;
        } else if (m_databaseType == kDbAccess) {
            // A count always has its one record: running decides, as for the query without rows.
            if (m_quoteFieldNames)
                sql = FillNames(m_quoteTableNames ? "Select \"%s\".\"%s\" From \"%s\" Where 1=0"
                                                  : "Select %s.\"%s\" From %s Where 1=0",
                                {table, field, table});
            else
                sql = FillNames(m_quoteTableNames ? "Select %s From \"%s\" Where 1=0"
                                                  : "Select %s From %s Where 1=0",
                                {field, table});
            test = CheckTest::Runs;
        } else if (m_databaseType == kDbInformix) {
            sql = FillNames("select tabid from systables where tabname='%s' and colname = '%s' ",
                            {table, field});
            if (!TrialQuery(sql)) {
                JobLog(8, "TrialQuery Failed.  Trying Count");
                JobLog(9, "TrialQuery Failed: " + sql);
                sql = FillNames("Select COUNT(%s) From %s", {field, table});
            }
            test = CheckTest::Value;
        } else if (m_databaseType == kDbTopSpeed) {
            sql = m_quoteFieldNames ? FillNames("Select %s.\"%s\" From %s Where 1=0", {table, field, table})
                                    : FillNames("Select %s From %s Where 1=0", {field, table});
            test = CheckTest::Runs;
        } else if (const CheckSql *row =
                       FindCheck(std::begin(kFieldChecks), std::end(kFieldChecks), m_databaseType)) {
            if (row->sql)
                sql = FillFieldCheck(*row, table, field);
            test = row->test;
        } else {
            throw XException("DB Type not defined for FieldExists yet, feel free to do so.");
        }
        if (test == CheckTest::Passes)
            return true;

        JobLog(9, "Field Exists query:" + sql);
        check->Open(Wide(sql), m_connection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
        JobLog(8, "Query Succeeded.");
        if (test == CheckTest::Count) {
            JobLog(8, "Check Result Count.");
            int count;
            {
                SwappedRecordset swapped(m_recordset, check);
                count = GetRecordCount();
            }
            if (count < 1) {
                JobLog(8, "Query RecordCount = " + XString(count));
                return false;
            }
        } else if (test == CheckTest::Value) {
            JobLog(8, "Check Result.");
            SwappedRecordset swapped(m_recordset, check);
            if (!GetFirstRecord()) {
                JobLog(8, "No Record.");
                return false;
            }
            JobLog(8, "Record Found.");
            const int value = TranslateInt(check->Fields().Item(ado::Variant::I2(0))->Value());
            if (value <= 0) {
                JobLog(8, "Record Value =" + XString(value));
                return false;
            }
        }
        JobLog(8, "Field Valid.");
        return true;
    } catch (const ado::ComError &error) {
        JobLog(8, FormatComError(error));
        return false;
    } catch (...) {
        JobLog(8, kUnknownFieldError);
        return false;
    }
}

bool ODBCDataAccess::LogSchema() {
    JobLog(7, "Logging Schema...");
    if (m_databaseType == 23)
        return true;
    XString sql;
    for (const SchemaSql &row : kSchemaQueries)
        if (HasType(row.types, m_databaseType))
            sql = row.sql;
    JobLog(7, sql);
    try {
        RunQuery(sql);
        try {
            const int count = GetFieldCount();
            for (int i = 0; i < count; ++i)
                JobLog(7, GetFieldName(i) + " - " + DataTypeName(i));
            if (GetFirstRecord()) {
                do {
                    ado::FieldCollection &fields = m_recordset->Fields();
                    JobLog(7, TranslateString(fields.Item(ado::Variant::I2(0))->Value()) +
                                  "::" + TranslateString(fields.Item(ado::Variant::I2(1))->Value()));
                } while (NextRecord());
            }
        } catch (const ado::ComError &error) {
            throw MakeComException(error);
        }
    } catch (...) {
        // The schema log is optional: leave no half-read result behind, then report the failure.
        try {
            CloseQuery();
        } catch (...) {
        }
        throw;
    }
    CloseQuery();
    return true;
}

void ODBCDataAccess::LogTableContents(DataAccessTable *table) {
    if (!table)
        return;
    const XString name = table->GetName();
    JobLog(8, name + " contents:");
    try {
        // A second access object, so that the query of the table being declared is not disturbed. It
        // is wired to no log: its own lines go nowhere.
        ODBCDataAccess reader(kODBCFlagUnused | kODBCFlagForwardOnly, kDbUnset);
        reader.Connect(m_connectionString);
        reader.RunQuery("SELECT * FROM " + name);
        const int count = reader.GetFieldCount();
        for (int i = 0; i < count; ++i)
            JobLog(8, reader.GetFieldName(i));
        reader.CloseQuery();
        reader.Disconnect();
    } catch (...) {
        // Only a help for the log reader; a failure changes nothing of the check's answer.
    }
}
