// Existence checks and schema logging of the ADO access layer. Each check asks the database one small
// question in the dialect of its type (a catalogue query, or a query that only runs when the table or
// column exists; the questions stand in the type's row, databasetype.cpp) on a record set of its own,
// and answers false on every failure: a missing optional table or column must let a run go on.
#include "odbcdataaccess.h"

#include "dataaccesstable.h"
#include "platform/ado/adoconstants.h"
#include "platform/ado/adofield.h"
#include "platform/ado/adofieldcollection.h"
#include "platform/ado/adorecordset.h"
#include "platform/ado/adovariant.h"
#include "platform/ado/comerror.h"
#include "platform/win32/win32text.h"

#include <initializer_list>
#include <memory>

namespace {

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

// The Postgres catalogue queries compare the table name as a string: a name the caller quoted for
// Postgres has its double quotes turned into single ones, and a bare name becomes a string literal
// too (written as it stands, PostgreSQL would read it as a column name and the query would fail).
XString PostgresName(XString name) {
    if (name.Find('"') == name.GetLength())
        return ODBCDataAccess::QuoteLiteral(name);
    name.Replace('"', '\'');
    return name;
}

XString FillQuestion(const DatabaseType::Question &question, const XString &t, const XString &f) {
    using Names = DatabaseType::Names;
    switch (question.names) {
    case Names::FT:
        return FillNames(question.sql, {f, t});
    case Names::TF:
        return FillNames(question.sql, {t, f});
    case Names::TFT:
        return FillNames(question.sql, {t, f, t});
    case Names::PostgresT:
        return FillNames(question.sql, {PostgresName(t)});
    case Names::PostgresTF:
        return FillNames(question.sql, {PostgresName(t), f});
    case Names::T:
        break;
    }
    return FillNames(question.sql, {t});
}

// The form of a rule's question for the quote options that are on, where the rule has one.
const DatabaseType::Question &QuoteForm(const DatabaseType::CheckRule &rule, bool quoteTables,
                                        bool quoteFields) {
    if (quoteTables && quoteFields && rule.bothQuoted.sql)
        return rule.bothQuoted;
    if (quoteFields && rule.fieldsQuoted.sql)
        return rule.fieldsQuoted;
    if (quoteTables && rule.tablesQuoted.sql)
        return rule.tablesQuoted;
    return rule.question;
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

XString ODBCDataAccess::CheckQuestion(const DatabaseType::CheckRule &rule, const XString &table,
                                      const XString &field, bool logFailedTrial) {
    const DatabaseType::Question &question = QuoteForm(rule, m_quoteTableNames, m_quoteFieldNames);
    switch (rule.kind) {
    case DatabaseType::Check::TrialFirst: {
        const XString trial = FillQuestion(rule.trial, table, field);
        if (TrialQuery(trial))
            return trial;
        if (logFailedTrial) {
            JobLog(LogLevel::kDebug, "TrialQuery Failed.  Trying Count");
            JobLog(LogLevel::kProprietary, "TrialQuery Failed: " + trial);
        }
        break;
    }
    case DatabaseType::Check::CountMode: {
        const bool countMode = m_postgresCountMode;
        m_postgresCountMode = false;
        if (countMode)
            return FillQuestion(rule.countMode, table, field);
        break;
    }
    default:
        break;
    }
    return FillQuestion(question, table, field);
}

bool ODBCDataAccess::DoTableExists(const XString &table) {
    JobLog(LogLevel::kProprietary, kTableQueryLog + table);
    if (DbType().Has(DatabaseType::kDirectDBaseFiles)) {
        JobLog(LogLevel::kDebug, "Need to define USE_XBASE!!");
        return false;
    }
    try {
        std::shared_ptr<ado::Recordset> check = CreateRecordset();
        ClosingRecordset closing(check);

        const DatabaseType::CheckRule &rule = DbType().tableCheck;
        XString sql;
        DatabaseType::Test test = rule.test;
        bool emptyQuestion = false;
        if (m_flags & kODBCFlagTemplateChecks) {
            sql = FillNames(m_tableExistsTemplate, {table});
            test = DatabaseType::Test::Runs;
        } else if (rule.kind == DatabaseType::Check::Passes) {
            return true;
        } else if (rule.kind == DatabaseType::Check::Undefined) {
            throw XException("DB Type not defined for TableExists yet, feel free to do so.");
        } else if (rule.kind == DatabaseType::Check::EmptyQuery) {
            emptyQuestion = true;
        } else {
            sql = CheckQuestion(rule, table, XString(), false);
        }

        JobLog(LogLevel::kProprietary, kTableQueryLog + sql);
        check->Open(Wide(sql), m_connection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
        if (emptyQuestion)
            return false;
        switch (test) {
        case DatabaseType::Test::Runs:
            return true;
        case DatabaseType::Test::Count: {
            SwappedRecordset swapped(m_recordset, check);
            return GetRecordCount() > 0;
        }
        case DatabaseType::Test::Value: {
            SwappedRecordset swapped(m_recordset, check);
            return GetFirstRecord() && TranslateInt(check->Fields().Item(ado::Variant::I2(0))->Value()) > 0;
        }
        }
        return false;
    } catch (const ado::ComError &error) {
        JobLog(LogLevel::kDebug, FormatComError(error));
        return false;
    } catch (...) {
        JobLog(LogLevel::kDebug, kUnknownTableError);
        return false;
    }
}

bool ODBCDataAccess::DoFieldExists(const XString &table, const XString &field) {
    if (DbType().Has(DatabaseType::kDirectDBaseFiles))
        return false;
    try {
        std::shared_ptr<ado::Recordset> check = CreateRecordset();
        ClosingRecordset closing(check);

        const DatabaseType::CheckRule &rule = DbType().fieldCheck;
        XString sql;
        DatabaseType::Test test = rule.test;
        bool emptyQuestion = false;
        if (m_flags & kODBCFlagTemplateChecks) {
            sql = FillNames(m_fieldExistsTemplate, {field, table});
            test = DatabaseType::Test::Runs;
        } else if (rule.kind == DatabaseType::Check::Passes) {
            return true;
        } else if (rule.kind == DatabaseType::Check::Undefined) {
            throw XException("DB Type not defined for FieldExists yet, feel free to do so.");
        } else if (rule.kind == DatabaseType::Check::EmptyQuery) {
            emptyQuestion = true;
        } else {
            // Only the field check tells in the log that its trial question did not open.
            sql = CheckQuestion(rule, table, field, true);
        }

        JobLog(LogLevel::kProprietary, "Field Exists query:" + sql);
        check->Open(Wide(sql), m_connection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
        if (emptyQuestion)
            return false;
        JobLog(LogLevel::kDebug, "Query Succeeded.");
        if (test == DatabaseType::Test::Count) {
            JobLog(LogLevel::kDebug, "Check Result Count.");
            int count;
            {
                SwappedRecordset swapped(m_recordset, check);
                count = GetRecordCount();
            }
            if (count < 1) {
                JobLog(LogLevel::kDebug, "Query RecordCount = " + XString(count));
                return false;
            }
        } else if (test == DatabaseType::Test::Value) {
            JobLog(LogLevel::kDebug, "Check Result.");
            SwappedRecordset swapped(m_recordset, check);
            if (!GetFirstRecord()) {
                JobLog(LogLevel::kDebug, "No Record.");
                return false;
            }
            JobLog(LogLevel::kDebug, "Record Found.");
            const int value = TranslateInt(check->Fields().Item(ado::Variant::I2(0))->Value());
            if (value <= 0) {
                JobLog(LogLevel::kDebug, "Record Value =" + XString(value));
                return false;
            }
        }
        JobLog(LogLevel::kDebug, "Field Valid.");
        return true;
    } catch (const ado::ComError &error) {
        JobLog(LogLevel::kDebug, FormatComError(error));
        return false;
    } catch (...) {
        JobLog(LogLevel::kDebug, kUnknownFieldError);
        return false;
    }
}

bool ODBCDataAccess::LogSchema() {
    JobLog(LogLevel::kInformational, "Logging Schema...");
    const char *schemaSql = DbType().schemaSql;
    if (!schemaSql)
        return true;
    // An empty query would only fail at the driver and log an error on every run.
    if (!*schemaSql) {
        JobLog(LogLevel::kInformational, "Logging Schema: no schema query for this database type.");
        return true;
    }
    const XString sql = schemaSql;
    JobLog(LogLevel::kInformational, sql);
    try {
        RunQuery(sql);
        try {
            const int count = GetFieldCount();
            for (int i = 0; i < count; ++i)
                JobLog(LogLevel::kInformational, GetFieldName(i) + " - " + DataTypeName(i));
            if (GetFirstRecord()) {
                do {
                    ado::FieldCollection &fields = m_recordset->Fields();
                    JobLog(LogLevel::kInformational,
                           TranslateString(fields.Item(ado::Variant::I2(0))->Value()) +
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
    JobLog(LogLevel::kDebug, name + " contents:");
    try {
        // A second access object, so that the query of the table being declared is not disturbed. It
        // is wired to no log: its own lines go nowhere.
        ODBCDataAccess reader(kODBCFlagUnused | kODBCFlagForwardOnly, kDbUnset);
        reader.Connect(m_connectionString);
        reader.RunQuery("SELECT * FROM " + name);
        const int count = reader.GetFieldCount();
        for (int i = 0; i < count; ++i)
            JobLog(LogLevel::kDebug, reader.GetFieldName(i));
        reader.CloseQuery();
        reader.Disconnect();
    } catch (...) {
        // Only a help for the log reader; a failure changes nothing of the check's answer.
    }
}
