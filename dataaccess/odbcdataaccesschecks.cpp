// Existence checks and schema logging of the ADO access layer. Each check asks the database one small
// question in the dialect of its type (a catalogue query, or a trial query that only runs when the
// table or column exists; the questions stand in the type's row, databasetype.cpp) on a record set of
// its own. A missing optional table or column must let a run go on, but a read that failed must not
// pass for one: only a catalogue that answers without the name, or a trial that fails for a name the
// driver's catalogue does not list, answers false. The driver's catalogue is asked only after a trial
// failed, and read afresh for each such failure, so that what it lists is what the database held
// after the failure it judges.
#include "odbcdataaccess.h"

#include "dataaccesstable.h"
#include "platform/ado/adoconnection.h"
#include "platform/ado/adoconstants.h"
#include "platform/ado/adofield.h"
#include "platform/ado/adofieldcollection.h"
#include "platform/ado/adorecordset.h"
#include "platform/ado/adovariant.h"
#include "platform/ado/comerror.h"
#include "platform/win32/win32text.h"
#include "sourcereaderror.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

// Puts a check's record set in the place of the access object's own while the result is counted or
// read, and the own one back afterwards, also when that fails; the failure of the own record set's
// last move is kept aside meanwhile, so that the check's moves neither hide nor fake it.
class SwappedRecordset {
public:
    SwappedRecordset(std::shared_ptr<ado::Recordset> &slot, const std::shared_ptr<ado::Recordset> &check,
                     bool &moveFailed, XString &moveFailure)
        : m_slot(slot), m_saved(slot), m_moveFailed(moveFailed), m_moveFailure(moveFailure),
          m_savedFailed(moveFailed), m_savedFailure(moveFailure) {
        m_slot = check;
        m_moveFailed = false;
    }
    ~SwappedRecordset() {
        m_slot = m_saved;
        m_moveFailed = m_savedFailed;
        m_moveFailure = m_savedFailure;
    }
    SwappedRecordset(const SwappedRecordset &) = delete;
    SwappedRecordset &operator=(const SwappedRecordset &) = delete;

private:
    std::shared_ptr<ado::Recordset> &m_slot;
    std::shared_ptr<ado::Recordset> m_saved;
    bool &m_moveFailed;
    XString &m_moveFailure;
    bool m_savedFailed;
    XString m_savedFailure;
};

// The positions of TABLE_NAME and COLUMN_NAME in the catalogue's rows (ODBC's SQLTables and
// SQLColumns, as Connection::OpenSchema hands them on).
constexpr int kCatalogueTableName = 2;
constexpr int kCatalogueColumnName = 3;

// The text of a catalogue column of the current row ("" for NULL); a value the driver could not
// hand over throws its ComError.
std::u16string CatalogueText(const ado::FieldCollection &row, int column) {
    const ado::Variant value = const_cast<ado::FieldCollection &>(row)
                                   .Item(ado::Variant::I2(static_cast<std::int16_t>(column)))
                                   ->Value();
    return value.Type() == ado::VT_BSTR ? value.BstrValue() : std::u16string();
}

// A name as the catalogue comparison sees it: without the double quotes a caller put around it (a
// doubled one inside stands for one), ASCII letters in upper case, as the checks fold names.
std::u16string CatalogueKey(const std::u16string &name) {
    std::u16string key = name;
    if (key.size() >= 2 && key.front() == u'"' && key.back() == u'"') {
        key = key.substr(1, key.size() - 2);
        for (size_t i = 0; (i = key.find(u"\"\"", i)) != std::u16string::npos; ++i)
            key.erase(i, 1);
    }
    for (char16_t &c : key)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
    return key;
}

std::u16string CatalogueKey(const XString &name) { return CatalogueKey(Wide(name)); }

// Opens one catalogue record set of the connection and hands each of its rows to take; false when
// the driver has no such catalogue function. Any other failure throws its ComError.
bool ReadCatalogue(ado::Connection &connection, int schema, const std::vector<std::u16string> &restrictions,
                   const std::function<void(const ado::FieldCollection &)> &take) {
    std::shared_ptr<ado::Recordset> rows;
    try {
        rows = connection.OpenSchema(schema, restrictions);
    } catch (const ado::ComError &error) {
        if (error.Code() == ado::adErrFeatureNotAvailable)
            return false;
        throw;
    }
    ClosingRecordset closing(rows);
    if (!rows || rows->State() != ado::adStateOpen)
        return true;
    while (!rows->AtEOF()) {
        take(rows->Fields());
        rows->MoveNext();
    }
    return true;
}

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
                                      const XString &field, bool logFailedTrial, bool &catalogueQuestion) {
    const DatabaseType::Question &question = QuoteForm(rule, m_quoteTableNames, m_quoteFieldNames);
    catalogueQuestion = question.catalogue;
    switch (rule.kind) {
    case DatabaseType::Check::TrialFirst: {
        const XString trial = FillQuestion(rule.trial, table, field);
        if (TrialQuery(trial)) {
            catalogueQuestion = rule.trial.catalogue;
            return trial;
        }
        if (logFailedTrial) {
            JobLog(LogLevel::kDebug, "TrialQuery Failed.  Trying Count");
            JobLog(LogLevel::kProprietary, "TrialQuery Failed: " + trial);
        }
        break;
    }
    case DatabaseType::Check::CountMode: {
        const bool countMode = m_postgresCountMode;
        m_postgresCountMode = false;
        if (countMode) {
            catalogueQuestion = rule.countMode.catalogue;
            return FillQuestion(rule.countMode, table, field);
        }
        break;
    }
    default:
        break;
    }
    return FillQuestion(question, table, field);
}

XString ODBCDataAccess::CheckedName(const XString &table, const XString *field) {
    return field ? "column " + *field + " of table " + table : "table " + table;
}

ODBCDataAccess::Listing ODBCDataAccess::CatalogueListing(const XString &table, const XString *field) {
    // Another connection string may reach another database, and another driver.
    if (m_catalogueSource != m_connectionString) {
        m_catalogueSource = m_connectionString;
        m_noTableCatalogue = false;
        m_noColumnCatalogue = false;
    }
    if (m_noTableCatalogue && m_noColumnCatalogue)
        return NoCatalogue();
    const std::u16string key = CatalogueKey(table);
    try {
        std::vector<std::u16string> spellings;
        bool tablesListed = false;
        if (!m_noTableCatalogue) {
            JobLog(LogLevel::kDebug, "Reading the driver's catalogue of tables after a failed check of the " +
                                         CheckedName(table, field) + ".");
            tablesListed =
                ReadCatalogue(*m_connection, ado::adSchemaTables, {}, [&](const ado::FieldCollection &row) {
                    const std::u16string name = CatalogueText(row, kCatalogueTableName);
                    if (CatalogueKey(name) == key)
                        spellings.push_back(name);
                });
            if (!tablesListed) {
                m_noTableCatalogue = true;
                if (m_noColumnCatalogue)
                    return NoCatalogue();
                JobLog(
                    LogLevel::kDebug,
                    "The ODBC driver has no SQLTables: a table whose check fails is looked for among the tables of its column catalogue.");
            }
        }
        if (tablesListed) {
            if (spellings.empty())
                return Listing::kNotListed;
            if (!field)
                return Listing::kListed;
            if (m_noColumnCatalogue)
                return Listing::kColumnsUnknown;
        } else {
            // Without the table list the table's spelling in the catalogue is unknown: the name as
            // checked and its two cases cover the catalogues that fold names either way.
            const std::u16string asChecked = Wide(table);
            std::u16string lower = asChecked;
            for (char16_t &c : lower)
                if (c >= u'A' && c <= u'Z')
                    c = static_cast<char16_t>(c + 32);
            for (const std::u16string &spelling : {asChecked, key, lower})
                if (std::find(spellings.begin(), spellings.end(), spelling) == spellings.end())
                    spellings.push_back(spelling);
        }
        bool tableHasColumns = false;
        std::set<std::u16string> names;
        // The name is a search pattern of the driver, which may match other tables too; only the rows
        // of this table count.
        for (const std::u16string &spelling : spellings) {
            const bool asked =
                ReadCatalogue(*m_connection, ado::adSchemaColumns, {u"", u"", spelling},
                              [&](const ado::FieldCollection &row) {
                                  if (CatalogueKey(CatalogueText(row, kCatalogueTableName)) == key) {
                                      tableHasColumns = true;
                                      names.insert(CatalogueKey(CatalogueText(row, kCatalogueColumnName)));
                                  }
                              });
            if (!asked) {
                m_noColumnCatalogue = true;
                if (!tablesListed)
                    return NoCatalogue();
                JobLog(
                    LogLevel::kDebug,
                    "The ODBC driver has no SQLColumns: a column whose check fails is looked for among the columns of a query of its table.");
                return Listing::kColumnsUnknown;
            }
        }
        // A table has at least one column, so one the column catalogue has no row of is not there.
        if (!tablesListed && !tableHasColumns)
            return Listing::kNotListed;
        if (!field)
            return Listing::kListed;
        return names.count(CatalogueKey(*field)) ? Listing::kListed : Listing::kNotListed;
    } catch (const ado::ComError &error) {
        throw SourceReadError(std::string("While reading the driver's catalogue for the ") +
                              CheckedName(table, field).GetText() + ": " + FormatComError(error).GetText());
    }
}

ODBCDataAccess::Listing ODBCDataAccess::NoCatalogue() {
    if (!m_noCatalogueWarned) {
        m_noCatalogueWarned = true;
        JobLog(
            LogLevel::kWarning,
            "The ODBC driver has no catalogue functions: a table or column whose check fails is taken as missing, although the failure may be a read error.");
    }
    return Listing::kNoCatalogue;
}

bool ODBCDataAccess::QueriedColumnsHold(const XString &table, const XString &field) {
    const XString sql = "SELECT * FROM " + table + " WHERE 1=0";
    JobLog(LogLevel::kDebug,
           "Reading the columns of table " + table + " after a failed check of its column " + field + ".");
    JobLog(LogLevel::kProprietary, sql);
    XString failure;
    try {
        std::shared_ptr<ado::Recordset> columns = CreateRecordset();
        ClosingRecordset closing(columns);
        columns->Open(Wide(sql), m_connection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
        ado::FieldCollection &fields = columns->Fields();
        const std::u16string key = CatalogueKey(field);
        const int count = fields.Count();
        for (int i = 0; i < count; ++i)
            if (CatalogueKey(fields.Item(ado::Variant::I2(static_cast<std::int16_t>(i)))->Name()) == key)
                return true;
        return false;
    } catch (const ado::ComError &error) {
        failure = FormatComError(error);
    } catch (const std::exception &e) {
        failure = e.what();
    } catch (...) {
        failure = kUnknownFieldError;
    }
    // The table cannot be read either, so nothing tells that the column is missing. The run is told
    // why this query failed: the check's own failure (for a column that is not there, the driver's
    // "no such column") only led here, stands in the log, and would pass for the cause.
    throw SourceReadError(std::string("While checking the ") + CheckedName(table, &field).GetText() +
                          ", reading the table's columns failed: " + failure.GetText());
}

bool ODBCDataAccess::AnswerFailedQuestion(const ado::ComError &error, const ado::Recordset &check,
                                          bool catalogueQuestion, const XString &table,
                                          const XString *field) {
    // The text first: the catalogue's calls replace the connection's errors.
    const XString text = FormatComError(error);
    JobLog(LogLevel::kDebug, text);
    if (catalogueQuestion || check.FailedAfterRunning())
        throw CheckReadError(table, field, text.GetText());
    switch (CatalogueListing(table, field)) {
    case Listing::kNotListed:
    case Listing::kNoCatalogue:
        return false;
    case Listing::kColumnsUnknown:
        if (!QueriedColumnsHold(table, *field))
            return false;
        throw SourceReadError(std::string("The ") + CheckedName(table, field).GetText() +
                              " is among the columns of its table, but its check failed: " + text.GetText());
    case Listing::kListed:
        break;
    }
    throw SourceReadError(std::string("The ") + CheckedName(table, field).GetText() +
                          " is in the driver's catalogue, but its check failed: " + text.GetText());
}

SourceReadError ODBCDataAccess::CheckReadError(const XString &table, const XString *field, const char *text) {
    return SourceReadError(std::string("While checking the ") + CheckedName(table, field).GetText() + ": " +
                           text);
}

int ODBCDataAccess::ReadCheckRecords(const std::shared_ptr<ado::Recordset> &check, bool countAll,
                                     const XString &table, const XString *field) {
    SwappedRecordset swapped(m_recordset, check, m_moveFailed, m_moveFailure);
    const int count = countAll ? GetRecordCount() : (GetFirstRecord() ? 1 : 0);
    if (m_moveFailed)
        throw CheckReadError(table, field, m_moveFailure.GetText());
    return count;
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
        bool catalogueQuestion = false;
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
            sql = CheckQuestion(rule, table, XString(), false, catalogueQuestion);
        }

        JobLog(LogLevel::kProprietary, kTableQueryLog + sql);
        try {
            check->Open(Wide(sql), m_connection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
        } catch (const ado::ComError &error) {
            // No question was asked; the empty text fails as it is.
            if (emptyQuestion)
                throw;
            return AnswerFailedQuestion(error, *check, catalogueQuestion, table, nullptr);
        }
        if (emptyQuestion)
            return false;
        // The question ran: from here on every failure is a failed read of its answer.
        try {
            switch (test) {
            case DatabaseType::Test::Runs:
                return true;
            case DatabaseType::Test::Count:
                return ReadCheckRecords(check, true, table, nullptr) > 0;
            case DatabaseType::Test::Value:
                return ReadCheckRecords(check, false, table, nullptr) > 0 &&
                       TranslateInt(check->Fields().Item(ado::Variant::I2(0))->Value()) > 0;
            }
        } catch (const ado::ComError &error) {
            throw CheckReadError(table, nullptr, FormatComError(error).GetText());
        } catch (const SourceReadError &) {
            throw;
        } catch (const XException &e) {
            throw CheckReadError(table, nullptr, e.what());
        }
        return false;
    } catch (const SourceReadError &) {
        throw;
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
        bool catalogueQuestion = false;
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
            sql = CheckQuestion(rule, table, field, true, catalogueQuestion);
        }

        JobLog(LogLevel::kProprietary, "Field Exists query:" + sql);
        try {
            check->Open(Wide(sql), m_connection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
        } catch (const ado::ComError &error) {
            if (emptyQuestion)
                throw;
            return AnswerFailedQuestion(error, *check, catalogueQuestion, table, &field);
        }
        if (emptyQuestion)
            return false;
        JobLog(LogLevel::kDebug, "Query Succeeded.");
        try {
            if (test == DatabaseType::Test::Count) {
                JobLog(LogLevel::kDebug, "Check Result Count.");
                const int count = ReadCheckRecords(check, true, table, &field);
                if (count < 1) {
                    JobLog(LogLevel::kDebug, "Query RecordCount = " + XString(count));
                    return false;
                }
            } else if (test == DatabaseType::Test::Value) {
                JobLog(LogLevel::kDebug, "Check Result.");
                if (ReadCheckRecords(check, false, table, &field) == 0) {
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
        } catch (const ado::ComError &error) {
            throw CheckReadError(table, &field, FormatComError(error).GetText());
        } catch (const SourceReadError &) {
            throw;
        } catch (const XException &e) {
            throw CheckReadError(table, &field, e.what());
        }
        JobLog(LogLevel::kDebug, "Field Valid.");
        return true;
    } catch (const SourceReadError &) {
        throw;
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
