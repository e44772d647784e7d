// The access layer against a real PostgreSQL 15 server through PostgreSQL's own ODBC driver, as
// database type 10: connecting through the type's connection string, the existence checks, a declared
// join, the values of each column kind (NULLs, dates and times, numbers, text outside ASCII), a refused
// login, and a server that stops in the middle of a session and comes back. These guard the ADO
// layer's type mapping and error paths on a driver stricter than SQLite's. The server is the one
// scripts/with-postgres starts (tests/support/pgtestserver.h); the tests share it and run one at a time.
#include "checkoutcome.h"
#include "lackingcatalogue.h"
#include "odbcaccessfixture.h"
#include "support/pgtestserver.h"

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "dataaccess/sourcereaderror.h"
#include "libraries/core/xdatetime.h"
#include "libraries/core/xexception.h"

#include <QTemporaryDir>

#include "support/exceptiontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::Raised;
using testsupport::Text;

bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class PostgreSQL : public ::testing::Test {
protected:
    void SetUp() override {
        server = PgTestServer::FromEnvironment();
        if (!server) {
            if (PgTestServer::Required())
                FAIL() << PgTestServer::kMissingText;
            GTEST_SKIP() << PgTestServer::kMissingText;
        }
        // Unquoted names are kept in lower case by PostgreSQL; "Mixed" keeps its case.
        server->Exec(
            "DROP TABLE IF EXISTS stu, sct, vals, \"Mixed\";"
            "CREATE TABLE stu (snum integer, ln text, fn varchar(20));"
            "CREATE TABLE sct (num integer, who char(3), type text, contact text);"
            "CREATE TABLE \"Mixed\" (\"Code\" integer);"
            "INSERT INTO stu VALUES (3, 'O''Brien', 'Ann'), (1, 'Smith', 'Bo'), (2, 'O''Brien', 'Cy'),"
            "  (4, 'Müller', 'Zoë'), (5, 'Łódź €5', NULL);"
            "INSERT INTO sct VALUES (3, 'STU', 'Home', '555-0103'), (2, 'STU', 'Cell', '555-0102'),"
            "  (2, 'TEA', 'Home', '555-9999'), (1, 'STU', 'Home', '555-0101');"
            "CREATE TABLE vals (id integer, born date, seen timestamp, at time, amount numeric(10,2),"
            "  big bigint, ratio double precision, small smallint, flag boolean, note varchar(10));"
            "INSERT INTO vals VALUES (1, '2024-03-05', '2024-03-05 09:05:03', '13:30:15', -12.50,  5000000000, 2.5, -7, true, ''),"
            "  (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);");
    }
    void TearDown() override { server.reset(); }

    XString ConnectionString(TestAccess &access, const std::string &password) const {
        return access.BuildConnectionString(server->Dsn().c_str(), server->User().c_str(), password.c_str());
    }

    // A login of its own, that may read the tables granted to it after the statements of grants.
    void MakeReader(const std::string &grants) {
        server->Exec("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + kReader +
                     "') THEN CREATE ROLE " + kReader + " LOGIN PASSWORD '" + kReaderPassword +
                     "'; END IF; END $$;" + grants);
    }
    // Connects access as that login.
    void ConnectAsReader(TestAccess &access) {
        access.Connect(
            access.BuildConnectionString(server->Dsn().c_str(), kReader.c_str(), kReaderPassword.c_str()));
    }

    const std::string kReader = "tvk_reader";
    const std::string kReaderPassword = "Reader-Pw1";

    std::unique_ptr<PgTestServer> server;
};

TEST_F(PostgreSQL, ConnectsAsTypeTenThroughItsDataSource) {
    TestAccess access(3, kDbPostgres);
    const XString connection = ConnectionString(access, server->Password());
    EXPECT_EQ(Text(connection),
              "DSN=" + server->Dsn() + ";UID=" + server->User() + ";PWD=" + server->Password());
    EXPECT_TRUE(access.Logged("Build Connection String for: Postgres"));
    EXPECT_FALSE(access.IsConnected());
    access.Connect(connection);
    EXPECT_TRUE(access.IsConnected());
    EXPECT_TRUE(access.Logged("Connected to data source."));
    // Connecting again closes the open connection first.
    access.Connect(connection);
    EXPECT_TRUE(access.IsConnected());
    access.Disconnect();
    EXPECT_FALSE(access.IsConnected());
    EXPECT_FALSE(access.LogContains(server->Password()));
}

TEST_F(PostgreSQL, TableAndFieldChecksAnswerForPresentAndMissingNames) {
    TestAccess access(3, kDbPostgres);
    const XString connection = ConnectionString(access, server->Password());
    struct TableCase {
        const char *table;
        bool exists;
    } tables[] = {
        {"stu", true},
        {"\"stu\"", true},
        {"Mixed", true},
        {"\"Mixed\"", true},
        // The catalogue keeps the names as the server stores them, and a bare name is compared as it
        // is written.
        {"STU", false},
        {"ghost", false},
        {"o'brien", false},
    };
    for (const TableCase &c : tables) {
        access.log.clear();
        EXPECT_EQ(access.TableExists(connection, c.table, false), c.exists) << c.table;
        // A missing table is told by the catalogue's answer, not by a query that failed.
        EXPECT_FALSE(access.LogContains("COM Error Code")) << c.table;
        EXPECT_FALSE(access.IsConnected()) << "the check closes the connection it opened";
    }
    struct FieldCase {
        const char *table;
        const char *field;
        bool exists;
    } fields[] = {
        {"stu", "ln", true},     {"stu", "fn", true},      {"\"stu\"", "snum", true},
        {"Mixed", "Code", true}, {"stu", "ghost", false},  {"ghost", "ln", false},
        {"stu", "it's", false},  {"Mixed", "code", false}, {"sct", "ln", false},
    };
    for (const FieldCase &c : fields) {
        access.log.clear();
        EXPECT_EQ(access.FieldExists(connection, c.table, c.field, false), c.exists)
            << c.table << "." << c.field;
        EXPECT_FALSE(access.LogContains("COM Error Code")) << c.table << "." << c.field;
        EXPECT_TRUE(access.Logged(c.exists ? "Field Valid." : "Query RecordCount = 0"));
    }

    // Count mode serves one table check: it counts the table's rows, and the next check asks the
    // catalogue again.
    access.Connect(connection);
    access.log.clear();
    access.SetPostgresCountMode(true);
    EXPECT_TRUE(access.DoTableExists("STU")); // the count's query folds the bare name as SQL does
    EXPECT_TRUE(access.Logged("Table Exists query:SELECT COUNT(*) FROM STU"));
    access.SetPostgresCountMode(true);
    EXPECT_FALSE(access.DoTableExists("ghost"));
    access.log.clear();
    EXPECT_TRUE(access.DoTableExists("stu"));
    EXPECT_TRUE(access.Logged(
        "Table Exists query:SELECT tablename FROM pg_tables WHERE tableowner = current_user AND tablename = 'stu'"));
    // The failed count left the connection usable.
    EXPECT_TRUE(access.DoFieldExists("stu", "ln"));
    EXPECT_TRUE(access.IsConnected());
}

TEST_F(PostgreSQL, DeclaredJoinRunsInBothJoinFormsAndReadsByPosition) {
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "INNER JOIN form" : "WHERE form");
        TestAccess db(3, kDbPostgres);
        db.SetQuoteFieldNames(true);
        db.SetAnsiJoinMode(ansi);
        db.Connect(ConnectionString(db, server->Password()));

        ODBCTable *students = db.AddTable("stu", "students", true);
        ODBCTable *phone = db.AddTable("sct", "phone", true);
        ASSERT_NE(students, nullptr);
        ASSERT_NE(phone, nullptr);
        // Optional pieces the database lacks are left out, and the query still runs.
        EXPECT_EQ(db.AddTable("mew", "m", false), nullptr);
        EXPECT_EQ(db.CheckAndAddField(students, "nickname", false), nullptr);

        DataAccessField *snum = db.AddCheckedField(students, "snum", true);
        DataAccessField *first = db.AddCheckedField(students, "fn", true);
        DataAccessField *type = db.AddCheckedField(phone, "type", true);
        DataAccessField *contact = db.AddCheckedField(phone, "contact", true);
        ODBCField *num = db.AddField(phone, "num");
        ODBCField *who = db.AddField(phone, "who");
        ODBCField *last = db.AddField(students, "ln");
        ASSERT_TRUE(snum && first && type && contact);

        db.AddCondition("", snum, "=", num, 0);
        db.AddValueCondition("AND", who, "=", ODBCDataAccess::QuoteLiteral("STU"), 0);
        db.AddValueCondition("AND", last, "=", ODBCDataAccess::QuoteLiteral("O'Brien"), 0);
        db.AddOrder(snum, true);
        ASSERT_EQ(db.ExecuteQuery(), 0);
        EXPECT_EQ(db.GetRecordCount(), 2);

        std::vector<std::string> rows;
        for (bool more = db.GetFirstRecord(); more; more = db.NextRecord())
            rows.push_back(Text(db.GetStringValue(snum)) + "|" + Text(db.GetStringValue(first)) + "|" +
                           Text(db.GetStringValue(type)) + "|" + Text(db.GetStringValue(contact)));
        EXPECT_EQ(rows, (std::vector<std::string>{"3|Ann|Home|555-0103", "2|Cy|Cell|555-0102"}));
        db.CloseQuery();
        EXPECT_EQ(db.GetTables().GetCount(), 0);
    }
}

TEST_F(PostgreSQL, NullsDatesNumbersAndTextOutsideAscii) {
    TestAccess db(3, kDbPostgres);
    db.Connect(ConnectionString(db, server->Password()));
    ODBCTable *vals = db.AddTable("vals", "v", true);
    ASSERT_NE(vals, nullptr);
    const char *names[] = {"id", "born", "seen", "at", "amount", "big", "ratio", "small", "flag", "note"};
    std::vector<DataAccessField *> f;
    for (const char *name : names) {
        f.push_back(db.AddCheckedField(vals, name, true));
        ASSERT_NE(f.back(), nullptr) << name;
    }
    DataAccessField *id = f[0], *born = f[1], *seen = f[2], *at = f[3], *amount = f[4], *big = f[5],
                    *ratio = f[6], *small = f[7], *flag = f[8], *note = f[9];
    db.AddOrder(id);
    ASSERT_EQ(db.ExecuteQuery(), 0);

    ASSERT_TRUE(db.GetFirstRecord());
    EXPECT_EQ(Text(db.GetDateValue(born).Format("YYYY-MM-DD")), "2024-03-05");
    EXPECT_EQ(Text(db.GetDateTimeValue(seen).Format("YYYY-MM-DD HH:NN:SS")), "2024-03-05 9:05:03");
    EXPECT_EQ(Text(db.GetStringValue(seen)), "2024/03/05 9:05:03"); // no leading zero before a colon
    EXPECT_EQ(Text(db.GetTimeValue(at).Format("HHNNSS")), "133015");
    EXPECT_EQ(Text(db.GetStringValue(amount)), "-12.5");
    EXPECT_DOUBLE_EQ(db.GetDoubleValue(amount), -12.5);
    EXPECT_EQ(db.GetIntValue(amount), -12);
    EXPECT_EQ(Text(db.GetStringValue(big)), "5000000000");
    EXPECT_EQ(db.GetIntValue(big), static_cast<int>(5000000000LL & 0xFFFFFFFF));
    EXPECT_EQ(Text(db.GetStringValue(ratio)), "2.5");
    EXPECT_EQ(db.GetIntValue(small), -7);
    EXPECT_TRUE(db.GetBoolValue(flag));
    EXPECT_EQ(Text(db.GetStringValue(note)), "");
    EXPECT_FALSE(db.IsNull(note)) << "an empty text is not NULL";
    EXPECT_FALSE(db.IsNull(born));

    ASSERT_TRUE(db.NextRecord());
    for (DataAccessField *field : {born, seen, at, amount, big, ratio, small, flag, note}) {
        EXPECT_TRUE(db.IsNull(field)) << field->GetName().GetText();
        EXPECT_EQ(Text(db.GetStringValue(field)), "") << field->GetName().GetText();
        EXPECT_EQ(db.GetIntValue(field), 0) << field->GetName().GetText();
    }
    EXPECT_FALSE(db.GetDateValue(born).IsSet());
    EXPECT_FALSE(db.GetDateTimeValue(seen).GetDate().IsSet());
    EXPECT_FALSE(db.GetTimeValue(at).IsSet());
    EXPECT_FALSE(db.GetBoolValue(flag));
    EXPECT_FALSE(db.NextRecord());
    db.CloseQuery();

    // Text outside ASCII comes back in the ANSI code page (a character it lacks as "?"), and a literal
    // holding such text finds its row.
    ODBCTable *students = db.AddTable("stu", "s", true);
    DataAccessField *last = db.AddCheckedField(students, "ln", true);
    DataAccessField *first = db.AddCheckedField(students, "fn", true);
    ASSERT_TRUE(students && last && first);
    db.AddValueCondition("", db.AddField(students, "snum"), ">", "3", 0);
    db.AddOrder(db.GetFields().GetAtAs<ODBCField>(2));
    ASSERT_EQ(db.ExecuteQuery(), 0);
    ASSERT_TRUE(db.GetFirstRecord());
    EXPECT_EQ(Text(db.GetStringValue(last)), "M\xFCller");
    EXPECT_EQ(Text(db.GetStringValue(first)), "Zo\xEB");
    ASSERT_TRUE(db.NextRecord());
    EXPECT_EQ(Text(db.GetStringValue(last)), "?\xF3"
                                             "d? \x80"
                                             "5");
    EXPECT_TRUE(db.IsNull(first));
    db.CloseQuery();

    students = db.AddTable("stu", "s", true);
    DataAccessField *snum = db.AddCheckedField(students, "snum", true);
    db.AddValueCondition("", db.AddField(students, "ln"), "=", ODBCDataAccess::QuoteLiteral("M\xFCller"), 0);
    ASSERT_EQ(db.ExecuteQuery(), 0);
    ASSERT_TRUE(db.GetFirstRecord());
    EXPECT_EQ(db.GetIntValue(snum), 4);
    EXPECT_FALSE(db.NextRecord());
}

TEST_F(PostgreSQL, AWrongPasswordIsRefusedWithTheServersTextAndWithoutThePassword) {
    TestAccess access(3, kDbPostgres);
    const std::string wrong = "Wr0ngPgSecret";
    const XString connection = ConnectionString(access, wrong);
    const std::string error = Raised([&] { access.Connect(connection); });
    EXPECT_TRUE(Contains(error, "password authentication failed for user \"" + server->User() + "\""))
        << error;
    EXPECT_TRUE(Contains(error, "\r\nCOM Error Code = 80004005, Code Meaning = Unspecified error\r\n"))
        << error;
    EXPECT_FALSE(access.IsConnected());
    for (const std::string &secret : {wrong, server->Password()}) {
        EXPECT_FALSE(Contains(error, secret)) << error;
        EXPECT_FALSE(access.LogContains(secret));
    }
    // The existence checks raise what connecting raises; with the right password they answer.
    EXPECT_FALSE(Raised([&] { access.TableExists(connection, "stu", false); }).empty());
    EXPECT_TRUE(access.TableExists(ConnectionString(access, server->Password()), "stu", false));
}

// Starts the server again when a test ends with it stopped, so that a failed test leaves it running
// for the next one.
class RestartGuard {
public:
    explicit RestartGuard(const PgTestServer &server) : m_server(server) {}
    ~RestartGuard() {
        if (m_stopped)
            m_server.Start();
    }
    bool Stop() { return m_stopped = m_server.Stop(); }
    bool Start() {
        m_stopped = !m_server.Start();
        return !m_stopped;
    }

private:
    const PgTestServer &m_server;
    bool m_stopped = false;
};

TEST_F(PostgreSQL, AServerStoppedInMidSessionGivesAClearErrorAndAReconnectWorksAfterItsRestart) {
    TestAccess db(3, kDbPostgres);
    db.Connect(ConnectionString(db, server->Password()));
    auto declare = [&db]() {
        ODBCTable *students = db.AddTable("stu", "s", false);
        ASSERT_NE(students, nullptr);
        ASSERT_NE(db.AddCheckedField(students, "snum", true), nullptr);
        db.AddOrder(db.GetFields().GetAtAs<ODBCField>(0));
    };
    declare();
    ASSERT_EQ(db.ExecuteQuery(), 0);
    ASSERT_TRUE(db.GetFirstRecord());

    RestartGuard guard(*server);
    ASSERT_TRUE(guard.Stop());
    // The rows already read stay readable; the next query fails with the driver's text.
    EXPECT_EQ(db.GetIntValue(db.GetFields().GetAtAs<ODBCField>(0)), 1);
    const std::string lost = Raised([&] { db.ExecuteQuery(); });
    EXPECT_EQ(lost.rfind("While executing query: ", 0), 0u) << lost;
    EXPECT_TRUE(Contains(lost, "COM Error Code = ")) << lost;
    EXPECT_TRUE(db.LogContains("RunQuery: While executing: SELECT"));
    // Nothing answers as if the server were there, and no check takes the lost server for a missing
    // table or column.
    EXPECT_THROW(db.DoTableExists("stu"), SourceReadError);
    EXPECT_THROW(db.DoFieldExists("stu", "ln"), SourceReadError);
    EXPECT_FALSE(db.GetFirstRecord());
    db.CloseQuery();
    const std::string down = Raised([&] { db.Reconnect(); });
    EXPECT_EQ(down.rfind("Error number: ", 0), 0u) << down;
    EXPECT_FALSE(db.IsConnected());

    ASSERT_TRUE(guard.Start());
    db.Reconnect();
    EXPECT_TRUE(db.IsConnected());
    declare();
    ASSERT_EQ(db.ExecuteQuery(), 0);
    EXPECT_EQ(db.GetRecordCount(), 5);
    EXPECT_TRUE(db.DoTableExists("stu"));
}

TEST_F(PostgreSQL, ARunThatLosesTheServerFailsWithoutReportingSuccess) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QMap<QString, QString> values;
    values["path"] = dir.path();
    values["appVersion_"] = "1.2.3";
    values["logSchema"] = "true";

    TestAccess db(3, kDbPostgres);
    db.SetDataSource(server->Dsn().c_str());
    const XString connection = ConnectionString(db, server->Password());
    RestartGuard guard(*server);
    EXPECT_FALSE(db.Run(values, [&] {
        db.StartExtraction(connection, false);
        ODBCTable *students = db.AddTable("stu", "s", true);
        db.AddCheckedField(students, "snum", true);
        if (!guard.Stop())
            return;
        db.ExecuteQuery();
        db.FinishExtraction();
    }));
    // The schema of type 10 was logged while the server was there.
    EXPECT_TRUE(db.Logged("stu::ln"));
    EXPECT_FALSE(db.Logged("Finished Extraction"));
    EXPECT_TRUE(std::find(db.host.begin(), db.host.end(), "bridge_complete") == db.host.end());
    EXPECT_FALSE(QFile::exists(dir.path() + "/SchoolConfig.xml"));
    EXPECT_TRUE(db.LogContains("While executing query: "));

    ASSERT_TRUE(guard.Start());
    db.host.clear();
    EXPECT_TRUE(db.Run(values, [&] {
        db.StartExtraction(connection, false);
        db.FinishExtraction();
    }));
    EXPECT_EQ(db.host.back(), "bridge_complete");
}

// A login that may not read one table: the server refuses the checks' trial questions for it, and
// the driver's catalogue still lists it, so the check fails as a read instead of finding the table
// missing; the tables and columns that are really missing still answer false.
TEST_F(PostgreSQL, ATableTheLoginMayNotReadIsAReadErrorNotAMissingTable) {
    server->Exec("DROP TABLE IF EXISTS atx;"
                 "CREATE TABLE atx (snum integer, code text); INSERT INTO atx VALUES (1, 'A');");
    MakeReader("GRANT SELECT ON stu TO " + kReader + "; REVOKE SELECT ON atx FROM " + kReader + ";");
    struct Case {
        const char *table;
        const char *field; // null: a table check
        CheckOutcome outcome;
    } cases[] = {
        {"stu", nullptr, kExists},    {"atx", nullptr, kReadError}, {"ATX", nullptr, kReadError},
        {"ghost", nullptr, kMissing}, {"stu", "ln", kExists},       {"atx", "code", kReadError},
        {"stu", "ghost", kMissing},   {"atx", "ghost", kMissing},   {"ghost", "code", kMissing},
    };
    // The types whose checks are trial questions: the one a TVK database is read as, and Postgres's
    // own in its count mode.
    for (int type : {kDbTopSpeed, kDbPostgres}) {
        SCOPED_TRACE(type);
        TestAccess access(3, type);
        access.SetQuoteFieldNames(true);
        ConnectAsReader(access);
        for (const Case &c : cases) {
            if (type == kDbPostgres && c.field)
                continue; // its column check asks the server's catalogue, which the login may read
            SCOPED_TRACE(std::string(c.table) + "." + (c.field ? c.field : ""));
            access.SetPostgresCountMode(true);
            std::string message;
            EXPECT_EQ(AskCheck(access, c.table, c.field, message), c.outcome);
            if (c.outcome == kReadError) {
                EXPECT_TRUE(Contains(message, "permission denied")) << message;
            }
        }
        EXPECT_TRUE(access.IsConnected()) << "the checks leave the connection usable";
    }
}

// A table that is away at one failed check and back, but refused to the login, at the next: the
// second failure is judged by the catalogue as it is then, not as the first check read it.
TEST_F(PostgreSQL, EachFailedCheckIsJudgedByTheCatalogueOfItsOwnTime) {
    server->Exec("DROP TABLE IF EXISTS atp;");
    MakeReader("GRANT SELECT ON stu TO " + kReader + ";");
    TestAccess access(3, kDbTopSpeed);
    ConnectAsReader(access);
    std::string message;
    EXPECT_EQ(AskCheck(access, "ATP", nullptr, message), kMissing) << message;
    server->Exec("CREATE TABLE atp (snum integer, code text); REVOKE SELECT ON atp FROM " + kReader + ";");
    EXPECT_EQ(AskCheck(access, "ATP", nullptr, message), kReadError);
    EXPECT_TRUE(Contains(message, "permission denied")) << message;
    server->Exec("DROP TABLE atp;");
    EXPECT_EQ(AskCheck(access, "ATP", nullptr, message), kMissing) << message;
}

// psqlODBC made to lack SQLColumns: a column its table lacks is still found missing (through a query
// of the table's columns), and a table the login may not read still fails as a read, as do its
// columns.
TEST_F(PostgreSQL, ADriverWithoutSqlColumnsStillTellsARefusedTableFromAMissingOne) {
    server->Exec("DROP TABLE IF EXISTS med; CREATE TABLE med (snum integer, hospital text);");
    MakeReader("GRANT SELECT ON stu TO " + kReader + "; REVOKE SELECT ON med FROM " + kReader + ";");
    LackingCatalogueFactory driver({ado::adSchemaColumns});
    ado::ScopedFactory installed(driver);
    TestAccess access(3, kDbTopSpeed);
    access.SetQuoteFieldNames(true);
    ConnectAsReader(access);
    struct Case {
        const char *table;
        const char *field; // null: a table check
        CheckOutcome outcome;
    } cases[] = {
        {"stu", "ghost", kMissing},   {"MED", nullptr, kReadError}, {"med", "hospital", kReadError},
        {"ghost", nullptr, kMissing}, {"ghost", "snum", kMissing},  {"stu", "ln", kExists},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + (c.field ? c.field : ""));
        std::string message;
        EXPECT_EQ(AskCheck(access, c.table, c.field, message), c.outcome) << message;
        if (c.outcome == kReadError) {
            EXPECT_TRUE(Contains(message, "permission denied")) << message;
        }
    }
    EXPECT_FALSE(access.LogContains("no catalogue functions"));
    EXPECT_EQ(std::count(driver.asked.begin(), driver.asked.end(), ado::adSchemaColumns), 1)
        << "the missing function is asked for once";
}

} // namespace
