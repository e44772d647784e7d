// The host's requests before a run, against a real SQLite TVK database over ODBC: the connection and
// school tests and the district, school, teacher and school-year lists, as the host reads them.
#include "bridges/tvk/bridgebase.h"
#include "bridges/tvk/expengine.h"
#include "support/odbctestdsn.h"
#include "support/sqlitefile.h"
#include "support/testfolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }
QT_END_NAMESPACE

namespace {

// The bridge with the engine, the signals of both recorded as host-like lines and the engine's log
// kept apart.
class RequestsTest : public ::testing::Test {
protected:
    RequestsTest() {
        ZEPConfig::setEngineFactory([]() -> AppTaskBase * { return new ExpEngine(); });
        bridge = std::make_unique<BridgeBase>();
        engine = dynamic_cast<ExpEngine *>(bridge->worker());
        auto add = [this](QStringList fields) { lines.append(fields.join("\t")); };
        auto record = [&](auto *sender) {
            QObject::connect(sender, &std::remove_pointer_t<decltype(sender)>::writeMissing,
                             [add](QString k, QString m) {
                                 add({"missing", k, m});
                             });
            QObject::connect(sender, &std::remove_pointer_t<decltype(sender)>::writeWarning,
                             [add](QString k, QString m) {
                                 add({"warning", k, m});
                             });
            QObject::connect(sender, &std::remove_pointer_t<decltype(sender)>::writeError,
                             [add](QString k, QString m) {
                                 add({"error", k, m});
                             });
            QObject::connect(sender, &std::remove_pointer_t<decltype(sender)>::writeTest,
                             [add](QString s, QString g, QString m) {
                                 add({"test", g, s, m});
                             });
            QObject::connect(sender, &std::remove_pointer_t<decltype(sender)>::writeList,
                             [add](QString t, QString k, QString i, QString n, QString d) {
                                 add({t, k, i, n, d});
                             });
        };
        record(static_cast<AppBase *>(bridge.get()));
        record(static_cast<AppTaskBase *>(engine));
        QObject::connect(engine, &AppTaskBase::writeLog, [this](int level, QString message, QString) {
            log << QString::number(level) + " " + message;
        });
        bridge->paramValue("dsn") = QString::fromStdString(dsn.DsnName());
        bridge->paramValue("user") = "";
        bridge->paramValue("pwd") = "";
    }
    ~RequestsTest() override { ZEPConfig::setEngineFactory(nullptr); }

    QStringList lines;
    QStringList log;
    testsupport::UserFolders home;
    // unixODBC keeps what it read of an odbc.ini; a DSN name of its own per test avoids an entry
    // that names the database of an earlier test.
    OdbcTestDsn dsn{OdbcTestDsn::UniqueName("TVKREQ")};
    std::unique_ptr<BridgeBase> bridge;
    ExpEngine *engine = nullptr;
};

const char *const kSys = "CREATE TABLE Sys (Sch_Num TEXT, School TEXT, DIST_NUM TEXT, DIST_NAME TEXT);";

} // namespace

TEST_F(RequestsTest, ConnectionAndSchoolTests) {
    ASSERT_NE(nullptr, engine);
    QString message;
    EXPECT_EQ(1, bridge->testConnection("connection", message));
    EXPECT_EQ("Connection Failed.", message);
    EXPECT_TRUE(log.contains("7 Validate Connection Failed: SYS Table Doesn't Exist"));

    dsn.Exec(kSys);
    lines.clear();
    EXPECT_EQ(0, bridge->testConnection("connection", message));
    EXPECT_EQ((QStringList{"test\tconnection\tsuccess\tConnection Successful."}), lines);

    lines.clear();
    EXPECT_EQ(1, bridge->testConnection("school", message));
    EXPECT_EQ(
        (QStringList{"missing\tschool\tschool missing or blank.", "test\tschool\tfail\tSchool Not Valid."}),
        lines);
    bridge->paramValue("school") = "101";
    lines.clear();
    EXPECT_EQ(0, bridge->testConnection("school", message));
    EXPECT_EQ((QStringList{"test\tschool\tsuccess\tSchool Validated."}), lines);

    lines.clear();
    EXPECT_EQ(1, bridge->testConnection("global", message));
    ASSERT_EQ(1, lines.size());
    EXPECT_TRUE(lines[0].startsWith("error\tGroup Undefined\tGroup is undefined"));

    // A data source that cannot be opened is a failed test, not an exception.
    bridge->paramValue("dsn") = "NOSUCHDSN";
    lines.clear();
    EXPECT_EQ(1, bridge->testConnection("connection", message));
    EXPECT_EQ((QStringList{"test\tconnection\tfail\tConnection Failed."}), lines);
    EXPECT_FALSE(log.filter("7 Validate Connection Failed: ").isEmpty());
}

TEST_F(RequestsTest, DistrictAndSchoolLists) {
    dsn.Exec(
        std::string(kSys) +
        "INSERT INTO Sys VALUES ('101', 'North High', '12', 'North'), ('102', 'North Middle', '12', 'North'),"
        "('201', 'Lone', '13', ''), ('301', 'Same', '14', '14'), ('', 'Nameless', '', 'X'),"
        "('401', 'Quote''s', '1''5', 'Q');");
    EXPECT_EQ(0, bridge->loadDistrictList("district"));
    // One line per district (DISTINCT), in the order the source returns them.
    lines.sort();
    EXPECT_EQ(
        (QStringList{"district_list\tdistrict\t1'5\tQ (1'5)\t", "district_list\tdistrict\t12\tNorth (12)\t",
                     "district_list\tdistrict\t13\tDistrict (13)\t", "district_list\tdistrict\t14\t14\t"}),
        lines);

    lines.clear();
    EXPECT_EQ(0, bridge->loadSchoolList("school"));
    EXPECT_EQ(5, lines.size()) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("school_list\tschool\t101\tNorth High (101)\t"));

    // A district and a school restrict the list; quotes in them stay inside their literals.
    bridge->paramValue("district") = "1'5";
    lines.clear();
    EXPECT_EQ(0, bridge->loadSchoolList("school"));
    EXPECT_EQ((QStringList{"school_list\tschool\t401\tQuote's (401)\t"}), lines);
    bridge->paramValue("district") = "12";
    bridge->paramValue("school") = "102";
    lines.clear();
    EXPECT_EQ(0, bridge->loadSchoolList("school"));
    EXPECT_EQ((QStringList{"school_list\tschool\t102\tNorth Middle (102)\t"}), lines);

    bridge->paramValue("school") = "999";
    lines.clear();
    EXPECT_EQ(1, bridge->loadSchoolList("school"));
    EXPECT_EQ(
        (QStringList{
            "warning\tLoading Schools Failed\tLoading Schools failed.  Consult the logs to discover what the problem is."}),
        lines);
    EXPECT_TRUE(log.contains("7 School List Returned 0 Schools."));
}

TEST_F(RequestsTest, ListsFailWithTheirWarnings) {
    // No Sys table: both loaders fail and say so; the school years never load.
    EXPECT_EQ(1, bridge->loadDistrictList("district"));
    EXPECT_EQ(1, bridge->loadYearList("year"));
    EXPECT_EQ(
        (QStringList{
            "warning\tLoading District Failed\tLoading Districts failed.  Consult the logs to discover what the problem is.",
            "warning\tLoading School Years Failed\tLoading School Years failed.  Consult the logs to discover what the problem is."}),
        lines);
    EXPECT_TRUE(log.contains("3 School List Failed."));
}

// A teacher whose Tname is NULL sorts with those whose Tname is empty, behind every teacher with a
// Tname, on both database types the engine reads: the TopSpeed type runs the list on SQLite; the
// MSSQL type (a login and an SQL-form STU, the catalogue emulated) writes the same query with the
// lock hint, which run on SQLite without the hint gives the same order.
TEST_F(RequestsTest, TeacherOrderTakesNullNameAsEmpty) {
    const char *const teachers =
        "CREATE TABLE TEA (Tnum TEXT, Lname TEXT, Fname TEXT, Mname TEXT, Tname TEXT);"
        "INSERT INTO TEA VALUES ('T1', 'Adams', 'Al', '', NULL), ('T2', 'Brown', 'Bo', '', ''),"
        "('T3', 'Cole', 'Cy', '', 'Mr. Cole'), ('T4', 'Baker', 'Di', '', NULL);";
    const QStringList expected = {
        "bridgelist\tteacher\tT3\tMr. Cole\t", "bridgelist\tteacher\tT1\tAdams, Al\t",
        "bridgelist\tteacher\tT4\tBaker, Di\t", "bridgelist\tteacher\tT2\tBrown, Bo\t"};
    dsn.Exec("CREATE TABLE STU (SNum TEXT, \"sp_educ$1\" TEXT);");
    dsn.Exec(teachers);
    bridge->paramValue("school") = "101";
    bridge->paramValue("user") = "u";
    bridge->paramValue("pwd") = "p";
    ASSERT_EQ(0, bridge->loadBridgeList("teacher")) << log.join("\n").toStdString();
    EXPECT_EQ(expected, lines);
    auto builtQuery = [this] {
        const QString prefix = "9 BuildQuery Finished:";
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].startsWith(prefix))
                return log[i].mid(prefix.size());
        return QString();
    };
    const QString topSpeedQuery = builtQuery();

    // The SQL form reached with a login: database type MSSQL.
    dsn.Exec("DROP TABLE STU; CREATE TABLE STU (SNum TEXT, sp_educ_01 TEXT);"
             "CREATE TABLE sysobjects (id INTEGER, name TEXT, xtype TEXT, type TEXT);"
             "CREATE TABLE syscolumns (id INTEGER, name TEXT);"
             "INSERT INTO sysobjects VALUES (1, 'STU', 'U', 'U'), (2, 'TEA', 'U', 'U');"
             "INSERT INTO syscolumns VALUES (1, 'SNum'), (1, 'sp_educ_01'), (2, 'Tnum'), (2, 'Lname'),"
             "(2, 'Fname'), (2, 'Mname'), (2, 'Tname');");
    log.clear();
    bridge->loadBridgeList("teacher");
    const QString mssqlQuery = builtQuery();
    ASSERT_TRUE(mssqlQuery.contains(" WITH (NOLOCK) ")) << mssqlQuery.toStdString();
    QString unlocked = mssqlQuery;
    unlocked.remove(" WITH (NOLOCK) ");
    EXPECT_EQ(unlocked.toStdString(), topSpeedQuery.toStdString());
    EXPECT_EQ((std::vector<std::string>{"T3", "T1", "T4", "T2"}),
              testsupport::Sql(dsn.DatabaseFile(), unlocked.toStdString()));
}

TEST_F(RequestsTest, TeacherList) {
    // A login is required here; with the TopSpeed layout's STU the database type stays TopSpeed.
    dsn.Exec("CREATE TABLE STU (SNum TEXT, \"sp_educ$1\" TEXT);");
    dsn.Exec(
        "CREATE TABLE TEA (Tnum TEXT, Lname TEXT, Fname TEXT, Mname TEXT, Tname TEXT);"
        "INSERT INTO TEA VALUES ('T1', 'Smith', 'John', 'A', ''), ('T2', 'Brown', 'Amy', '', 'Mr. Smith'),"
        "('T3', 'Adams', 'Zed', '', ''), ('', 'Nokey', 'No', '', '');");
    bridge->paramValue("school") = "101";
    bridge->paramValue("user") = "u";
    bridge->paramValue("pwd") = "p";
    EXPECT_EQ(0, bridge->loadBridgeList("teacher")) << log.join("\n").toStdString();
    EXPECT_EQ((QStringList{"bridgelist\tteacher\tT2\tMr. Smith\t", "bridgelist\tteacher\tT3\tAdams, Zed\t",
                           "bridgelist\tteacher\tT1\tSmith, John A\t"}),
              lines);

    // The first missing value ends the request with its "missing" line.
    bridge->paramValue("pwd") = "";
    lines.clear();
    EXPECT_EQ(1, bridge->loadBridgeList("teacher"));
    EXPECT_EQ(
        (QStringList{
            "missing\tpwd\tpwd missing or blank.",
            "warning\tteacher\tLoading Bridgelist failed.  Consult the logs to discover what the problem is."}),
        lines);

    lines.clear();
    EXPECT_EQ(1, bridge->loadBridgeList("room"));
    EXPECT_EQ(1, lines.size());
    EXPECT_TRUE(log.contains("7 This bridge is not set up for this type of paramkey:  room"));
}
