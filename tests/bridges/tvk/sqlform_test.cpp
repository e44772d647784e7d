// The SQL form of the TVK database reached with a login, which the engine reads as MSSQL (type 5):
// its date conditions compare TopSpeed day numbers as in the TopSpeed file, and a whole run of the
// SQL-form sample on SQLite, made to answer the MSSQL catalogue queries and read without the MSSQL
// lock hints, gives the same files as the TopSpeed sample of the same day.
#include "bridges/tvk/expengine.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "platform/ado/adofactory.h"
#include "platform/ado/odbcrecordset.h"
#include "samples/tvksampledatabase.h"
#include "support/odbctestdsn.h"
#include "support/testfolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <string>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }
QT_END_NAMESPACE

namespace {

class SqlFormEngine : public ExpEngine {
public:
    using ExpEngine::m_inactiveDate;
};

// A record set of the ODBC layer that reads the MSSQL lock hints out of the SQL text first, since
// SQLite has no such hints; everything else reaches the driver unchanged.
class HintlessRecordset : public ado::OdbcRecordset {
public:
    void Open(const std::u16string &source, const std::shared_ptr<ado::Connection> &connection,
              int cursorType, int lockType, int options) override {
        std::u16string sql = source;
        for (const std::u16string hint : {u" WITH (NOLOCK) ", u" (NOLOCK) "})
            for (size_t at = sql.find(hint); at != std::u16string::npos; at = sql.find(hint, at))
                sql.replace(at, hint.size(), u" ");
        ado::OdbcRecordset::Open(sql, connection, cursorType, lockType, options);
    }
};

class HintlessFactory : public ado::Factory {
public:
    ado::HRESULT CreateRecordset(std::shared_ptr<ado::Recordset> &out) override {
        ado::HRESULT result = ado::Factory::CreateRecordset(out);
        if (result == ado::S_OK)
            out = std::make_shared<HintlessRecordset>();
        return result;
    }
};

// The two MSSQL catalogue tables that the existence checks and the schema log query, as views of
// the SQLite catalogue.
const char *const kMssqlCatalogue =
    "CREATE VIEW sysobjects AS SELECT name, 'U' AS xtype, 'U' AS type, name AS id FROM sqlite_master WHERE type = 'table';"
    "CREATE VIEW syscolumns AS SELECT c.name AS name, t.name AS id FROM sqlite_master t, pragma_table_info(t.name) c WHERE t.type = 'table';";

// What one run of the engine leaves: the host's progress lines and the files of the import folder.
struct RunResult {
    bool ok = false;
    int databaseType = 0;
    bool sqlLayout = false;
    QStringList progress;
    QStringList log;
    std::map<QString, QByteArray> files;
};

// One run with tables and attendance of the sample of a layout, in a data source and import folder
// of its own, with the sample's login.
RunResult RunSample(TvkLayout layout, const TvkDate &today, const QString &import) {
    RunResult result;
    OdbcTestDsn dsn(OdbcTestDsn::UniqueName("TVKSQLFORM"));
    WriteTvkSampleDatabase(dsn.DatabaseFile(), layout, today);
    if (layout == TvkLayout::Sql)
        dsn.Exec(kMssqlCatalogue);
    HintlessFactory factory;
    ado::ScopedFactory installed(factory);
    SqlFormEngine engine;
    QObject::connect(&engine, &AppTaskBase::writeLog, [&](int level, QString message, QString) {
        result.log << QString::number(level) + " " + message;
    });
    QObject::connect(&engine, &AppTaskBase::writeProgressIncrement,
                     [&](QString message) { result.progress << message; });
    QObject::connect(&engine, &AppTaskBase::writeProgress, [&](QString kind, int value) {
        result.progress << kind + " " + QString::number(value);
    });
    const QMap<QString, QString> values{{"path", import},
                                        {"dsn", QString::fromStdString(dsn.DsnName())},
                                        {"user", TvkSampleUser},
                                        {"pwd", TvkSamplePassword},
                                        {"school", TvkSampleSchool},
                                        {"district", TvkSampleDistrict},
                                        {"appShortName_", "TVK"}};
    result.ok = engine.StartExecution(values, 3);
    result.databaseType = engine.GetDatabaseType();
    result.sqlLayout = engine.IsSqlLayout();
    engine.Disconnect();
    for (const QString &name : QDir(import).entryList({"*.rxf"}, QDir::Files)) {
        QFile file(import + "/" + name);
        if (file.open(QIODevice::ReadOnly))
            result.files[name] = file.readAll();
    }
    // The update file, named by the second of its run; its rows are the day's attendance.
    for (const QString &name : QDir(import).entryList({"Update *.RDU"}, QDir::Files)) {
        QFile file(import + "/" + name);
        if (file.open(QIODevice::ReadOnly))
            result.files["Update.RDU"] = file.readAll();
    }
    return result;
}

// The sections of an update file: what lies between its head and its timing block, both of which
// hold the time of the run.
QByteArray Sections(const QByteArray &update) {
    const int start = update.indexOf("// Import Files and Headers");
    const int timing = update.indexOf("//  Timing ");
    return start < 0 || timing < start ? update : update.mid(start, timing - start);
}

} // namespace

// The conditions the engine puts on TVK date columns, rendered for MSSQL: day numbers, as the columns
// hold them, for the enrollment conditions and the attendance window alike.
TEST(SqlFormDates, DateConditionsOnMssqlAreDayNumbers) {
    OdbcTestDsn dsn(OdbcTestDsn::UniqueName("TVKSQLFORM"));
    WriteTvkSchema(dsn.DatabaseFile(), TvkLayout::Sql);
    dsn.Exec(kMssqlCatalogue);
    SqlFormEngine engine;
    engine.ODBCDataAccess::SetDatabaseType(kDbMSSQL);
    engine.Connect(engine.BuildConnectionString(dsn.DsnName().c_str(), TvkSampleUser, TvkSamplePassword));
    XDate today;
    today.SetToday();
    XDate inactive;
    inactive.SetYMD(2026, 9, 1);
    XDate from;
    from.SetYMD(2026, 12, 14);
    XDate to;
    to.SetYMD(2026, 12, 18);
    const std::string todayNumber = std::to_string(today.GetDayNumber() - ODBCDataAccess::kTopSpeedDayZero);

    struct Case {
        const char *name;
        bool inactiveDate;
        std::vector<std::string> literals; // day numbers the rendered text must hold
    };
    const Case cases[] = {
        {"no inactive date", false, {todayNumber, "0"}},
        {"inactive date 09/01/2026", true, {std::to_string(TvkDayNumber(TvkDate{2026, 9, 1}))}},
    };
    for (const Case &c : cases) {
        engine.ClearQuery();
        engine.m_inactiveDate.Clear();
        if (c.inactiveDate)
            engine.m_inactiveDate = inactive;
        ODBCTable *students = engine.AddTable("STU", "students", true);
        ODBCTable *attendance = engine.AddTable("ATX", "attendance", true);
        ASSERT_TRUE(students && attendance);
        DataAccessField *withdrawal = engine.CheckAndAddField(students, "Wd", true);
        ODBCField *created = engine.CheckAndAddField(attendance, "cre_Date", true);
        ODBCField *changed = engine.CheckAndAddField(attendance, "cng_Date", true);
        engine.AddEnrollmentConditions(withdrawal);
        engine.SetChangeDateField(created);
        engine.SetAltChangeDateField(changed);
        engine.FilterAttendance(from, to);
        const std::string sql = engine.BuildQuery().GetText();
        engine.ClearAttendanceFilter();

        EXPECT_FALSE(
            QRegularExpression("'\\d{4}-?\\d\\d-?\\d\\d'").match(QString::fromStdString(sql)).hasMatch())
            << c.name << ": " << sql;
        for (const std::string &literal : c.literals)
            EXPECT_TRUE(QRegularExpression("\"Wd\"\\s*[>=]+\\s*" + QString::fromStdString(literal) + "\\b")
                            .match(QString::fromStdString(sql))
                            .hasMatch())
                << c.name << ": " << literal << " in " << sql;
        // The window of the attendance filter, on both change-date columns.
        const std::string lower = ">= " + std::to_string(TvkDayNumber(TvkDate{2026, 12, 14}));
        const std::string upper = "<= " + std::to_string(TvkDayNumber(TvkDate{2026, 12, 18}));
        for (const std::string &bound : {lower, upper})
            for (const char *column : {"\"cre_Date\" ", "\"cng_Date\" "})
                EXPECT_NE(sql.find(column + bound), std::string::npos)
                    << c.name << ": " << column << bound << " in " << sql;
    }
    engine.Disconnect();
    // The literal of a date itself, for the engine's own type and whatever type it reads.
    for (int type : {kDbMSSQL, kDbTopSpeed, kDbSQLite}) {
        engine.ODBCDataAccess::SetDatabaseType(type);
        EXPECT_STREQ(engine.SQLDate(from).GetText(),
                     std::to_string(TvkDayNumber(TvkDate{2026, 12, 14})).c_str())
            << "type " << type;
    }
}

// The SQL form with a login runs as MSSQL; on SQLite, with the MSSQL catalogue emulated and the lock
// hints read out, it exports the same students, tables and attendance as the TopSpeed sample.
TEST(SqlFormRun, SqlFormOnMssqlGivesTheFilesOfTheTopSpeedForm) {
    const testsupport::UserFolders userFolders;
    const QString home = QString::fromStdString(userFolders.Path());
    const TvkDate today = TvkDate::Today();

    const RunResult topSpeed = RunSample(TvkLayout::TopSpeed, today, home + "/tps");
    const RunResult sqlForm = RunSample(TvkLayout::Sql, today, home + "/sql");
    ASSERT_TRUE(topSpeed.ok) << topSpeed.log.join("\n").toStdString();
    ASSERT_TRUE(sqlForm.ok) << sqlForm.log.join("\n").toStdString();
    EXPECT_EQ(topSpeed.databaseType, kDbTopSpeed);
    EXPECT_FALSE(topSpeed.sqlLayout);
    EXPECT_EQ(sqlForm.databaseType, kDbMSSQL);
    EXPECT_TRUE(sqlForm.sqlLayout);
    EXPECT_TRUE(sqlForm.log.contains("7 Arrays not in $ format, SQL file"));

    // The same progress, ending exactly at the total: the steps after "start_progress".
    EXPECT_EQ(sqlForm.progress.join("\n"), topSpeed.progress.join("\n"));
    const QStringList afterStart =
        sqlForm.progress.mid(sqlForm.progress.indexOf(QRegularExpression("start_progress \\d+")) + 1);
    const int steps =
        afterStart.filter(QRegularExpression("^(?!start_progress|end_progress|bridge_complete)")).size();
    EXPECT_TRUE(sqlForm.progress.contains("start_progress " + QString::number(steps)))
        << sqlForm.progress.join("\n").toStdString();

    // Every table file, byte for byte; students and attendance are there, not filtered away.
    ASSERT_EQ(topSpeed.files.size(), sqlForm.files.size());
    EXPECT_EQ(sqlForm.files.size(), 31u); // thirty tables and the update file
    for (const auto &[name, bytes] : topSpeed.files) {
        ASSERT_TRUE(sqlForm.files.count(name)) << name.toStdString();
        if (name == "Update.RDU")
            EXPECT_EQ(Sections(sqlForm.files.at(name)).toStdString(), Sections(bytes).toStdString());
        else
            EXPECT_EQ(sqlForm.files.at(name).toStdString(), bytes.toStdString()) << name.toStdString();
    }
    EXPECT_GT(topSpeed.files.at("Students.rxf").count("\r\n"), 10);
    EXPECT_TRUE(topSpeed.files.at("Students.rxf").contains("Learning Disability"));
    EXPECT_GT(topSpeed.files.at("Update.RDU").count("\r\n"), 50);
}
