// The rows of the database types, in id order: for each, its name, its connection string, its table
// and field checks, its schema query, its date literal and its options. The code that acts on a row
// lives with the operation (odbcdataaccess.cpp, odbcdataaccesschecks.cpp, odbcdataaccessattendance.cpp,
// odbcdataaccessquery.cpp, odbcdataaccessfields.cpp).
#include "databasetype.h"

#include <iterator>

namespace {

using DT = DatabaseType;
using Connection = DT::Connection;
using Login = DT::Login;
using Names = DT::Names;
using Check = DT::Check;
using Test = DT::Test;

// ---- connection strings ----

// A string without the data source and login: the kind alone, or a fixed head.
constexpr DT::ConnectionRule NoString(Connection kind, const char *head = "") {
    return {kind, head, "", "", "", "", Login::Never, nullptr};
}

constexpr DT::ConnectionRule Pieces(const char *head, const char *userKey, const char *passwordKey,
                                    const char *tail, Login login, const char *afterSource = "",
                                    const char *extraLog = nullptr) {
    return {Connection::Pieces, head, afterSource, userKey, passwordKey, tail, login, extraLog};
}

constexpr DT::ConnectionRule kNoString = NoString(Connection::Undefined);
// The server and database of MSSQL are split from the data source; the keys are written only for a
// user that is given.
constexpr DT::ConnectionRule kMSSQLLogin = {Connection::ServerAndDatabase,
                                            "Provider=MSDASQL;Persist Security Info=False;Data Source=",
                                            "",
                                            ";User ID=",
                                            ";Password=",
                                            ";",
                                            Login::NotEmpty,
                                            nullptr};
// The Oracle types differ only in their head.
constexpr DT::ConnectionRule OracleLogin(const char *head) {
    return Pieces(head, ";User ID=", ";Password=", ";Persist Security Info=True;", Login::Present);
}

// ---- existence checks ----

// A trial question, and a question to the database's catalogue.
constexpr DT::Question Q(const char *sql, Names names = Names::T) { return {sql, names, false}; }
constexpr DT::Question Catalogue(const char *sql, Names names = Names::T) { return {sql, names, true}; }

constexpr DT::CheckRule Ask(Test test, DT::Question question) {
    return {Check::Ask, test, question, {}, {}, {}, {}, {}};
}

constexpr DT::CheckRule NotAsked(Check kind) { return {kind, Test::Runs, {}, {}, {}, {}, {}, {}}; }

constexpr DT::CheckRule kUndefinedCheck = NotAsked(Check::Undefined);

// Questions that several types ask. A catalogue query always runs, so it is decided by its rows;
// names between single quotes are compared as the catalogue stores them.
constexpr const char *kSelectAll = "SELECT * FROM %s";
constexpr const char *kSelectField = "SELECT %s FROM %s";
constexpr const char *kCountAll = "SELECT COUNT(*) FROM %s";
constexpr const char *kCountAllMixedCase = "Select COUNT(*) From %s";
constexpr const char *kCountField = "Select COUNT(%s) From %s";
// Where only running matters, the query names the column and asks for no row ("Where 1=0"): it
// fails for a missing column as a count does, without reading the table, whose attendance tables
// hold millions of rows. A count of a column always has its one record, so running decides for the
// types that counted one too.
constexpr const char *kNoRowOfField = "Select %s From %s Where 1=0";
constexpr const char *kSysobjectsField =
    "SELECT syscolumns.name FROM syscolumns JOIN sysobjects ON syscolumns.id=sysobjects.id WHERE UPPER(sysobjects.name) = UPPER('%s') AND UPPER(syscolumns.name) = UPPER('%s')";
constexpr DT::CheckRule kOracleTable =
    Ask(Test::Count,
        Catalogue("SELECT DISTINCT table_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('%s')"));
constexpr DT::CheckRule kOracleField = Ask(
    Test::Count,
    Catalogue(
        "SELECT column_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('%s') AND UPPER(column_name) = UPPER('%s')",
        Names::TF));

// A question whose form follows the quote options: as it stands, with quoted table names, with
// quoted field names, with both. An empty form is never asked: the first form that applies is, in
// the order both, field names, table names, as it stands.
constexpr DT::CheckRule AskQuoted(Test test, DT::Question plain, DT::Question tablesQuoted,
                                  DT::Question fieldsQuoted, DT::Question bothQuoted) {
    return {Check::Ask, test, plain, tablesQuoted, fieldsQuoted, bothQuoted, {}, {}};
}

// The trial question first; where it does not open, the question (in its quoted-table form, if any).
constexpr DT::CheckRule TrialFirst(Test test, DT::Question trial, DT::Question question,
                                   DT::Question tablesQuoted = {}) {
    return {Check::TrialFirst, test, question, tablesQuoted, {}, {}, trial, {}};
}

// The question, or the countMode question while the one-shot count mode is set.
constexpr DT::CheckRule CountModeOr(Test test, DT::Question question, DT::Question countMode) {
    return {Check::CountMode, test, question, {}, {}, {}, {}, countMode};
}

// A double-quoted column name is always qualified by its table (Access, Top Speed, Lotus Notes):
// SQLite (and Access) read a double-quoted name that matches no column as a string, which would let
// the query run for a column that does not exist.
constexpr DT::CheckRule kAccessField =
    AskQuoted(Test::Runs, Q(kNoRowOfField, Names::FT), Q("Select %s From \"%s\" Where 1=0", Names::FT),
              Q("Select %s.\"%s\" From %s Where 1=0", Names::TFT),
              Q("Select \"%s\".\"%s\" From \"%s\" Where 1=0", Names::TFT));
constexpr DT::CheckRule kTopSpeedField = AskQuoted(Test::Runs, Q(kNoRowOfField, Names::FT), {},
                                                   Q("Select %s.\"%s\" From %s Where 1=0", Names::TFT), {});
// Access is asked in its system catalogue first, which a database may not let a user read.
constexpr DT::CheckRule kAccessTable =
    TrialFirst(Test::Count, Catalogue("SELECT Name FROM MSysObjects WHERE Type=1 AND Flags=0 AND Name='%s'"),
               Q(kCountAllMixedCase), Q("Select COUNT(*) From \"%s\""));
// Informix: the catalogue first, a count where it cannot be read; the count decides by its value.
constexpr DT::CheckRule kInformixTable = TrialFirst(
    Test::Value, Catalogue("SELECT COUNT(*) FROM systables WHERE tabname = '%s'"), Q(kCountAllMixedCase));
constexpr DT::CheckRule kInformixField = TrialFirst(
    Test::Value, Catalogue("select tabid from systables where tabname='%s' and colname = '%s' ", Names::TF),
    Q(kCountField, Names::FT));
// The Postgres catalogue compares the table name as a string; the count mode asks the table itself.
constexpr DT::CheckRule kPostgresTable = CountModeOr(
    Test::Count,
    Catalogue("SELECT tablename FROM pg_tables WHERE tableowner = current_user AND tablename = %s",
              Names::PostgresT),
    Q(kCountAll));

// ---- schema queries ----

constexpr const char *kSysobjectsSchema =
    "SELECT sysobjects.name as table_name, syscolumns.name as column_name FROM syscolumns JOIN sysobjects ON syscolumns.id=sysobjects.id";
constexpr const char *kOracleSchema =
    "SELECT table_name as table_name, column_name as column_name FROM all_tab_columns ";

// ---- date literals ----

constexpr DT::DateLiteral Literal(const char *before, const char *pattern, const char *after,
                                  bool emptyWhenUnset = false, const char *compactPattern = nullptr) {
    return {DT::DateForm::Pattern, before, pattern, after, emptyWhenUnset, compactPattern};
}

constexpr DT::DateLiteral DateAs(DT::DateForm kind) { return {kind, "", "", "", false, nullptr}; }

constexpr DT::DateLiteral kNoDate = DateAs(DT::DateForm::Undefined);
// The Jet provider (dBase over OLE DB, Access).
constexpr DT::DateLiteral kJetDate = Literal("#", "DD-MMM-YYYY", "#");
constexpr DT::DateLiteral kFoxProDate = Literal("{^", "YYYY/MM/DD", "}");
constexpr DT::DateLiteral kIsoDate = Literal("'", "yyyy-mm-dd", "'");
constexpr DT::DateLiteral kIsoDateUpper = Literal("'", "YYYY-MM-DD", "'");
constexpr DT::DateLiteral kOracleDate = Literal("TO_DATE( ", "'YYYYMMDD'", ", 'YYYYMMDD' )", true);

// ---- the rows, in id order ----

// id, name, connection string, table check, field check, schema query, date literal, options.
constexpr DatabaseType kDatabaseTypes[] = {
    {kDbUnset, "", NoString(Connection::Unknown), kUndefinedCheck, kUndefinedCheck, "", kNoDate, 0},
    {kDbDBaseODBC, "dBase IV (ODBC)",
     Pieces("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=", "", "", ";Extended Properties=dBASE IV;",
            Login::Never),
     Ask(Test::Runs, Q(kSelectAll)), Ask(Test::Runs, Q(kSelectField, Names::FT)), "", kJetDate, 0},
    // The checks answer no before they ask (kDirectDBaseFiles).
    {kDbDBaseXBase, "dBase IV (XBase)", NoString(Connection::DataSource), kUndefinedCheck, kUndefinedCheck,
     "", DateAs(DT::DateForm::WriterFormat), DT::kDirectDBaseFiles},
    {kDbFoxProODBC, "FoxPro (ODBC)",
     Pieces("Persist Security Info=False;Data Source=", ";User ID=", ";Password=", ";", Login::Present,
            ";Collating Sequence=machine"),
     Ask(Test::Runs, Q(kSelectAll)), Ask(Test::Runs, Q(kSelectField, Names::FT)), "", kFoxProDate, 0},
    {kDbFoxProDBF, "FoxPro (DBF)",
     Pieces("Provider=VFPOLEDB.1;Data Source=", "", "", ";Collating Sequence=MACHINE", Login::Never, "",
            "Build Connection String: Fox Pro DBF Driver"),
     Ask(Test::Runs, Q(kCountAll)), Ask(Test::Runs, Q("SELECT %s FROM %s WHERE 1=0", Names::FT)), "",
     kFoxProDate, 0},
    {kDbMSSQL, "MSSQL", kMSSQLLogin,
     Ask(Test::Count,
         Catalogue(
             "SELECT name FROM sysobjects WHERE (xtype = 'U' OR xtype = 'V') AND UPPER(name) = UPPER('%s')")),
     Ask(Test::Count, Catalogue(kSysobjectsField, Names::TF)), kSysobjectsSchema,
     Literal("'", "YYYY-MM-DD", "'", false, "YYYYMMDD"), DT::kNoLockHints},
    {kDbMySQL, "MySQL", Pieces("Data Source=", ";User Id=", ";Password=", ";", Login::Always),
     Ask(Test::Count,
         Catalogue("SELECT TABLE_NAME FROM information_schema.TABLES T WHERE (table_name = '%s')")),
     Ask(Test::Count,
         Catalogue(
             "SELECT column_name FROM information_schema.COLUMNS C WHERE (table_name = '%s' AND column_name = '%s')",
             Names::TF)),
     "SELECT table_name as table_name, column_name as column_name FROM information_schema.COLUMNS C",
     kIsoDate, 0},
    // SQLite compares names ignoring case, as it resolves them, and a view answers like a table.
    {kDbSQLite, "SQLite", Pieces("Database=", "", "", "", Login::Never),
     Ask(Test::Count,
         Catalogue(
             "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = '%s' COLLATE NOCASE")),
     Ask(Test::Count,
         Catalogue("SELECT name FROM pragma_table_info('%s') WHERE name = '%s' COLLATE NOCASE", Names::TF)),
     "SELECT name as table_name, sql as column_name FROM sqlite_master ", kIsoDate, 0},
    {kDbDB2, "DB2", NoString(Connection::Fixed, "DB2OLEDB"), kUndefinedCheck, kUndefinedCheck, "", kIsoDate,
     0},
    {kDbAccess, "Access",
     Pieces("Persist Security Info=False;Data Source=", ";User ID=", ";Password=", "", Login::Present),
     kAccessTable, kAccessField, "", kJetDate, DT::kJoinWarning},
    {kDbPostgres, "Postgres", Pieces("DSN=", ";UID=", ";PWD=", "", Login::Present), kPostgresTable,
     Ask(Test::Count,
         Catalogue(
             "SELECT attname AS testfield FROM pg_class, pg_attribute WHERE relname = %s AND pg_class.oid = attrelid  AND attnum > 0 AND attname='%s'",
             Names::PostgresTF)),
     "SELECT relname as table_name, attname as column_name FROM pg_class, pg_attribute WHERE pg_class.oid = attrelid  AND attnum > 0",
     Literal("", "'MM/DD/YYYY'", ""), 0},
    {kDbOracleODBC, "Oracle (ODBC)", OracleLogin("Data Source="), kOracleTable, kOracleField, kOracleSchema,
     kOracleDate, DT::kOracleDecimals},
    {kDbOracleOLE, "Oracle (OLE)", OracleLogin("Provider=OraOLEDB.Oracle;Data Source="), kOracleTable,
     kOracleField, kOracleSchema, kOracleDate, 0},
    {kDbOracleMSDAORA, "Oracle Microsoft OLE (MSDAORA)", OracleLogin("Provider=MSDAORA;Data Source="),
     kOracleTable, kOracleField, kOracleSchema, kOracleDate, 0},
    {kDbSybaseOLE, "Sybase (OLE)",
     Pieces("Provider=Sybase ASE OLE DB Provider;Data source=", ";User Id=", ";Password=", ";",
            Login::Present),
     Ask(Test::Runs, Q(kCountAll)), Ask(Test::Runs, Q(kSelectField, Names::FT)), "", kIsoDateUpper, 0},
    {kDbSybaseODBC, "Sybase ODBC", Pieces("DSN=", ";UID=", ";PWD=", ";", Login::Present),
     Ask(Test::Count,
         Catalogue(
             "SELECT name FROM sysobjects WHERE (type = 'U' OR type = 'V') AND UPPER(name) = UPPER('%s')")),
     Ask(Test::Count, Catalogue(kSysobjectsField, Names::TF)), kSysobjectsSchema, kIsoDateUpper, 0},
    {kDbProgress, "Progress", Pieces("DSN=", ";UID=", ";PWD=", "", Login::Present),
     Ask(Test::Count,
         Catalogue("SELECT DISTINCT tbl FROM sysprogress.\"SYSTABLES\" WHERE UPPER(tbl) = UPPER('%s')")),
     Ask(Test::Count,
         Catalogue(
             "SELECT \"_Field-Name\" FROM pub.\"_field\" WHERE \"_Field-Name\" = '%s' AND \"_file-recid\" = (SELECT ROWID FROM pub.\"_file\" WHERE \"_file-name\" = '%s')",
             Names::FT)),
     "", kIsoDate, 0},
    {kDbMimer, "Mimer", kNoString, kUndefinedCheck, kUndefinedCheck, "", kIsoDate, 0},
    {kDbInformix, "Informix", Pieces("DSN=", ";UID=", ";PWD=", ";ISOLATIONLEVEL=1;", Login::NotEmpty),
     kInformixTable, kInformixField, "", Literal("TO_DATE(\"", "MM/DD/YYYY", "\",\"%m/%d/%Y\")", true), 0},
    {kDbTopSpeed, "Top Speed", Pieces("DSN=", ";UID=", ";PWD=", "", Login::Present),
     Ask(Test::Runs, Q(kCountAllMixedCase)), kTopSpeedField, "", DateAs(DT::DateForm::DayNumber), 0},
    {kDbLotusNotes, "Lotus Notes", Pieces("DSN=", ";Uid=", ";Pwd=", ";", Login::Always),
     Ask(Test::Runs, Q(kCountAllMixedCase)),
     Ask(Test::Runs, Q("SELECT \"%s\".\"%s\" FROM \"%s\"", Names::TFT)), "", kIsoDateUpper, 0},
    {kDbCADatacom, "CA-Datacom", Pieces("DSN=", ";Uid=", ";Pwd=", ";", Login::Always),
     Ask(Test::Value, Q(kCountAllMixedCase)), Ask(Test::Runs, Q(kNoRowOfField, Names::FT)), "",
     Literal("'", "yyyymmdd", "'"), 0},
    {kDbPlainSelect, "", kNoString, Ask(Test::Runs, Q(kSelectAll)),
     Ask(Test::Runs, Q(kSelectField, Names::FT)), "", kNoDate, 0},
    {kDbAssumeExists, "", kNoString, NotAsked(Check::Passes), NotAsked(Check::Passes), nullptr, kNoDate, 0},
};

// Any other id: no name, no string, no date literal; the table question stays empty.
constexpr DT::CheckRule kEmptyQuestion = NotAsked(Check::EmptyQuery);
constexpr DatabaseType kUnknownType = {-1, "", kNoString, kEmptyQuestion, kUndefinedCheck, "", kNoDate, 0};

constexpr bool InIdOrder() {
    for (int i = 0; i < static_cast<int>(std::size(kDatabaseTypes)); ++i)
        if (kDatabaseTypes[i].id != i)
            return false;
    return true;
}
static_assert(InIdOrder(), "the row of each database type stands at its id");

} // namespace

const DatabaseType &DatabaseType::Of(int id) {
    if (id < 0 || id >= static_cast<int>(std::size(kDatabaseTypes)))
        return kUnknownType;
    return kDatabaseTypes[id];
}
