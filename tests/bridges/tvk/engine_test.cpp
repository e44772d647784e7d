// The extraction engine against a real SQLite TVK database over ODBC: the current school year from
// PTM or CAL, the layout probe, the school check, the inactive-date setting and whole runs with each
// flag word.
#include "bridges/tvk/expengine.h"
#include "libraries/core/xexception.h"
#include "platform/win32/win32time.h"
#include "samples/tvksampledatabase.h"
#include "support/odbctestdsn.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }
QT_END_NAMESPACE

namespace {

long TpsDay(int year, int month, int day) { return TvkDayNumber(TvkDate{year, month, day}); }

void SetToday(int year, int month, int day) {
    win32::SYSTEMTIME now{};
    now.wYear = static_cast<uint16_t>(year);
    now.wMonth = static_cast<uint16_t>(month);
    now.wDay = static_cast<uint16_t>(day);
    now.wHour = 12;
    ASSERT_TRUE(win32::SetTestClock(now));
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        QObject::connect(&engine, &AppTaskBase::writeLog, [this](int level, QString message, QString) {
            log << QString::number(level) + " " + message;
        });
        QObject::connect(&engine, &AppTaskBase::writeProgressIncrement,
                         [this](QString message) { progress << message; });
        QObject::connect(&engine, &AppTaskBase::writeProgress,
                         [this](QString kind, int) { progress << kind; });
        QObject::connect(&engine, &AppTaskBase::writeMissing, [this](QString key, QString message) {
            progress << "missing " + key + " " + message;
        });
        QObject::connect(&engine, &AppTaskBase::writeWarning,
                         [this](QString key, QString message) { warnings << key + "\t" + message; });
        engine.SetDataSource(XString(dsn.DsnName().c_str()));
    }
    ~EngineTest() override { win32::ClearTestClock(); }

    void Connect() { engine.Connect(engine.BuildConnectionString(engine.GetDataSource(), "", "")); }
    std::string Date(const XDate &date) { return date.Format("YYYY-MM-DD").GetText(); }
    QMap<QString, QString> RunValues() {
        return {{"path", folder.path() + "/import"},
                {"dsn", QString::fromStdString(dsn.DsnName())},
                {"user", ""},
                {"pwd", ""},
                {"school", TvkSampleSchool},
                {"district", TvkSampleDistrict},
                {"appShortName_", "TVK"}};
    }
    QStringList ImportFiles() {
        return QDir(folder.path() + "/import").entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Declared before the engine, whose destructor still logs.
    QStringList log;
    QStringList progress;
    QStringList warnings;
    QTemporaryDir folder;
    OdbcTestDsn dsn{OdbcTestDsn::UniqueName("TVKENGINE")};
    ExpEngine engine;
};

} // namespace

TEST_F(EngineTest, SchoolYearFromTheTermsOfItsLabel) {
    // Two terms of 2026: the second starts later but ends earlier; a term of another year is ignored.
    dsn.Exec("CREATE TABLE PTM (Year INTEGER, Sdate INTEGER, Edate INTEGER);"
             "INSERT INTO PTM VALUES (2026, " +
             std::to_string(TpsDay(2025, 8, 25)) + ", " + std::to_string(TpsDay(2026, 6, 12)) + "), (2026, " +
             std::to_string(TpsDay(2026, 1, 5)) + ", " + std::to_string(TpsDay(2026, 3, 1)) + "), (2027, " +
             std::to_string(TpsDay(2026, 8, 24)) + ", " + std::to_string(TpsDay(2027, 6, 11)) + ");");
    SetToday(2026, 6, 30);
    EXPECT_STREQ("2026", engine.FindCurrentSchoolYear().GetText());
    EXPECT_EQ("2025-08-25", Date(engine.SchoolStartDate()));
    EXPECT_EQ("2026-06-12", Date(engine.SchoolEndDate()));
    EXPECT_TRUE(log.contains("7 Today's Date: 06/30/2026"));

    // July starts the next label.
    SetToday(2026, 7, 1);
    EXPECT_STREQ("2027", engine.FindCurrentSchoolYear().GetText());
    EXPECT_EQ("2026-08-24", Date(engine.SchoolStartDate()));
}

TEST_F(EngineTest, SchoolYearFromTheCalendarElseBlank) {
    dsn.Exec("CREATE TABLE PTM (Year INTEGER, Sdate INTEGER, Edate INTEGER);"
             "CREATE TABLE CAL (Date INTEGER, InSchool INTEGER);"
             "INSERT INTO CAL VALUES (" +
             std::to_string(TpsDay(2027, 1, 4)) + ", 1), (" + std::to_string(TpsDay(2026, 8, 20)) +
             ", 1), (" + std::to_string(TpsDay(2028, 1, 7)) + ", 1);");
    SetToday(2026, 10, 1);
    // The label is the year of the last calendar day, whatever today's label is.
    EXPECT_STREQ("2028", engine.FindCurrentSchoolYear().GetText());
    EXPECT_EQ("2026-08-20", Date(engine.SchoolStartDate()));
    EXPECT_EQ("2028-01-07", Date(engine.SchoolEndDate()));

    dsn.Exec("DROP TABLE CAL; DROP TABLE PTM;");
    log.clear();
    EXPECT_STREQ("", engine.FindCurrentSchoolYear().GetText());
    EXPECT_FALSE(engine.SchoolStartDate().IsSet());
    EXPECT_FALSE(engine.SchoolEndDate().IsSet());
    EXPECT_TRUE(
        log.contains("7 Warning: Final year is blank, information may not appear correctly on Rookwarden."));
}

TEST_F(EngineTest, LayoutProbeOfStu) {
    dsn.Exec("CREATE TABLE STU (SNum TEXT, \"sp_educ$1\" TEXT);");
    engine.SetDatabaseType();
    EXPECT_FALSE(engine.IsSqlLayout());
    EXPECT_TRUE(log.contains("7 Arrays in $ format, Regular TPS file"));

    dsn.Exec("DROP TABLE STU; CREATE TABLE STU (SNum TEXT, sp_educ_01 TEXT);");
    engine.SetDatabaseType();
    EXPECT_TRUE(engine.IsSqlLayout());
    // Without a login the SQL form is still read as type Top Speed.
    EXPECT_EQ(kDbTopSpeed, engine.GetDatabaseType());
    EXPECT_TRUE(log.contains("7 Arrays not in $ format, SQL file"));
}

// The probe of a run tells a source that answers from one that does not: a connection that fails and
// an STU that cannot be read are reported with the driver's text; a readable STU without either array
// column is read on. The host's requests keep the probe that only logs.
TEST_F(EngineTest, RunProbeReportsASourceThatDoesNotAnswer) {
    struct Case {
        const char *name;
        const char *schema; // SQL run on the data source first, or null
        const char *dataSource;
        const char *failure; // the start of the reason, "" for none
        const char *driver;  // what the driver said, within it
        const char *logged;
    };
    const std::string own = dsn.DsnName();
    const Case cases[] = {
        {"TopSpeed arrays", "CREATE TABLE STU (SNum TEXT, \"sp_educ$1\" TEXT)", own.c_str(), "", "",
         "7 Arrays in $ format, Regular TPS file"},
        {"no array column", "DROP TABLE STU; CREATE TABLE STU (SNum TEXT)", own.c_str(), "", "",
         "7 Set Database Type Failed."},
        {"no STU", "DROP TABLE STU", own.c_str(), "Could not read the table STU of the data source \"",
         "no such table: stu", "7 Set Database Type Failed."},
        {"unknown data source", nullptr, "NOSUCHDSN",
         "Could not connect to the data source \"NOSUCHDSN\": ", "Data source name not found", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.schema)
            dsn.Exec(c.schema);
        engine.SetDataSource(c.dataSource);
        log.clear();
        const std::string failure = engine.ProbeRunSource().GetText();
        EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
        EXPECT_NE(failure.find(c.driver), std::string::npos) << failure;
        EXPECT_EQ(failure.empty(), *c.failure == 0) << failure;
        if (c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << log.join("\n").toStdString();
        else
            EXPECT_EQ(log.filter("7 Set Database Type Failed: ").size(), 1);
        engine.Disconnect();
        EXPECT_NO_THROW(engine.SetDatabaseType());
        engine.Disconnect();
    }

    // A run that lacks its school as well ends with the missing school, and nothing is read.
    QMap<QString, QString> values = RunValues();
    values.remove("school");
    values["dsn"] = "NOSUCHDSN";
    progress.clear();
    log.clear();
    EXPECT_FALSE(engine.StartExecution(values, 1));
    EXPECT_TRUE(progress.contains("missing school school missing or blank."));
    EXPECT_TRUE(log.filter("Could not connect").isEmpty()) << log.join("\n").toStdString();
}

// A connection that fails in the school-year search fails the run like the probe's; a query that fails
// on a source that answers still gives the empty year.
TEST_F(EngineTest, SchoolYearSearchRaisesOnlyAFailedConnection) {
    dsn.Exec("CREATE TABLE PTM (Year INTEGER)");
    log.clear();
    EXPECT_STREQ("", engine.FindCurrentSchoolYear().GetText());
    EXPECT_TRUE(log.contains("7 Error Extracting School Year."));
    engine.Disconnect();

    engine.SetDataSource("NOSUCHDSN");
    for (auto search : {&ExpEngine::FindCurrentSchoolYear, &ExpEngine::FindSchoolYearFromCalendar}) {
        try {
            (engine.*search)();
            ADD_FAILURE() << "no error";
        } catch (const XException &e) {
            EXPECT_EQ(std::string(e.what()).rfind("Could not connect to the data source \"NOSUCHDSN\": ", 0),
                      0u)
                << e.what();
        }
    }
}

TEST_F(EngineTest, RunWithoutSchoolWritesNothing) {
    WriteTvkSampleDatabase(dsn.DatabaseFile(), TvkLayout::TopSpeed, TvkDate::Today());
    QMap<QString, QString> values = RunValues();
    values.remove("school");
    EXPECT_FALSE(engine.StartExecution(values, 3));
    EXPECT_TRUE(progress.contains("missing school school missing or blank."));
    EXPECT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(" ").toStdString();
}

// Neither flag: the look-ups are built and the run finishes normally, with no table file, no master
// file and no update file.
TEST_F(EngineTest, RunWithoutTablesOrAttendanceStillBuildsTheLookups) {
    WriteTvkSampleDatabase(dsn.DatabaseFile(), TvkLayout::TopSpeed, TvkDate::Today());
    QMap<QString, QString> values = RunValues();
    values["filterdaily"] = "true";
    values["filterperiod"] = "TRUE";
    ASSERT_TRUE(engine.StartExecution(values, 0)) << log.join("\n").toStdString();
    const QStringList steps{"Reading General Codes...",
                            "Reading Student Inclusion...",
                            "Reading Staff Inclusion...",
                            "Reading Student Name List...",
                            "Export complete.",
                            "end_progress",
                            "bridge_complete"};
    QStringList seen;
    for (const QString &line : progress)
        if (steps.contains(line))
            seen << line;
    EXPECT_EQ(steps, seen);
    EXPECT_EQ((QStringList{"SchoolConfig.xml"}), ImportFiles());
    EXPECT_GT(engine.IncludedStudents().GetCount(), 0);
    EXPECT_GT(engine.IncludedStaff().GetCount(), 0);
    EXPECT_GT(engine.StudentNames().GetCount(), 0);
    EXPECT_TRUE(log.contains("7 Execute: Filtering out Daily Attendance: Yes"));
    EXPECT_TRUE(log.contains("7 Execute: Filtering out Period Attendance: No"));
}

// An inactive date that is not of the form mm/dd/yyyy leaves the date unset, and the host is told:
// a warning line and a log line name the value and the form. A readable date is used silently.
TEST_F(EngineTest, UnreadableInactiveDateIsWarnedAndLeftUnset) {
    WriteTvkSampleDatabase(dsn.DatabaseFile(), TvkLayout::TopSpeed, TvkDate::Today());
    struct Case {
        const char *value;
        const char *logged; // the date as the run logs it
        bool warned;
    };
    const Case cases[] = {
        {"03/01/2023", "03/01/2023", false}, {"", "", false}, {"2023-03-01", "", true}, {"03/01", "", true},
        {"last spring", "", true},
    };
    for (const Case &c : cases) {
        QMap<QString, QString> values = RunValues();
        values["inactivedate"] = c.value;
        log.clear();
        warnings.clear();
        ASSERT_TRUE(engine.StartExecution(values, 0)) << log.join("\n").toStdString();
        EXPECT_TRUE(log.contains(QString("9 Execute: InactiveDate: ") + c.logged)) << c.value;
        const QString message =
            QString(
                "Inactive date \"%1\" is not a date of the form mm/dd/yyyy; the run uses no inactive date.")
                .arg(c.value);
        EXPECT_EQ(warnings, c.warned ? QStringList{"inactivedate\t" + message} : QStringList()) << c.value;
        EXPECT_EQ(log.contains("3 " + message), c.warned) << c.value;
    }
}

TEST_F(EngineTest, RunsOfTablesAndOfAttendance) {
    for (TvkLayout layout : {TvkLayout::TopSpeed, TvkLayout::Sql}) {
        WriteTvkSampleDatabase(dsn.DatabaseFile(), layout, TvkDate::Today());
        progress.clear();
        ASSERT_TRUE(engine.StartExecution(RunValues(), 1)) << log.join("\n").toStdString();
        EXPECT_EQ(layout == TvkLayout::Sql, engine.IsSqlLayout());
        QStringList files = ImportFiles();
        EXPECT_TRUE(files.contains("TVK.RDE")) << files.join(" ").toStdString();
        // One file per export table; "Student Doctor 1" and its twin write two.
        EXPECT_EQ(30, files.filter(QRegExp("\\.rxf$")).size()) << files.join(" ").toStdString();
        EXPECT_TRUE(files.contains("AttCodes.rxf"));
        EXPECT_FALSE(files.filter(".RDU").size());
        // The tables run in their fixed order, which is the order of the master file's entries.
        const QStringList order{"Attendance Codes",
                                "Student Doctor 1",
                                "Student Doctor 1",
                                "Student Guardian 1",
                                "Student Guardian 2",
                                "Student Emergency 1",
                                "Student Emergency 2",
                                "Student Contact Phone",
                                "Student Demographics",
                                "Staff Demographics",
                                "Student Contacts",
                                "Student Phones",
                                "Staff Phones",
                                "Contact Phones",
                                "Terms",
                                "Medical Condition Types",
                                "Student Medical Conditions",
                                "Student Medical History",
                                "Student Hospital",
                                "Student Immunizations",
                                "Grade Scores",
                                "Grades",
                                "Discipline Incident Types",
                                "Sections",
                                "Courses",
                                "Student Schedules",
                                "Section Schedules",
                                "Calendar",
                                "Discipline Outcome Types",
                                "Discipline"};
        int next = 0;
        for (const QString &line : progress) {
            if (!line.startsWith("Reading ") || !line.endsWith("..."))
                continue;
            const int at = order.indexOf(line.mid(8, line.size() - 11), next);
            if (at >= 0)
                next = at + 1;
            else
                EXPECT_FALSE(order.contains(line.mid(8, line.size() - 11)))
                    << "out of order: " << line.toStdString();
        }
        EXPECT_TRUE(progress.contains("Reading Attendance Codes..."));

        ASSERT_TRUE(engine.StartExecution(RunValues(), 2)) << log.join("\n").toStdString();
        EXPECT_EQ(1, ImportFiles().filter(QRegExp("^Update \\d{14}\\.RDU$")).size())
            << ImportFiles().join(" ").toStdString();
        QDir(folder.path() + "/import").removeRecursively();
    }
}
