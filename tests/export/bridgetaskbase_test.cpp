// The export worker base: the job log, the progress total and one run through StartExecution.
#include "fakeattendancesource.h"
#include "fakerecordsource.h"

#include "libraries/core/xexception.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace {

QMap<QString, QString> RunValues(const QString &path) {
    QMap<QString, QString> values;
    values["path"] = path;
    values["appShortName_"] = "TVK";
    return values;
}

void WriteStateFile(const QString &folder, const char *updateDate) {
    QDir().mkpath(folder);
    QFile file(folder + "/SchoolConfig.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<SchoolConfig>\r\n<UpdateDate UpdateDateValue=\"");
    file.write(updateDate);
    file.write("\"/>\r\n</SchoolConfig>\r\n");
}

} // namespace

// The job log takes only a named level: the two log scales give the same number opposite meanings,
// so a bare number must not compile at a call site. The signal keeps its int at the Qt boundary.
static_assert(!std::is_invocable_v<decltype(&BridgeTaskBase::JobLog), BridgeTaskBase &, int, const XString &,
                                   const XString &>);
static_assert(!std::is_invocable_v<decltype(&BridgeTaskBase::JobError), BridgeTaskBase &, int,
                                   const XString &, const XString &>);
static_assert(std::is_invocable_v<decltype(&BridgeTaskBase::JobLog), BridgeTaskBase &, LogLevel::Level,
                                  const XString &, const XString &>);
static_assert(std::is_convertible_v<LogLevel::Level, int>);

TEST(BridgeTaskBaseJobLog, ProgressLevelsSendHostLinesBeforeTheLog) {
    FakeRecordSource worker;
    SignalRecorder host(worker);
    worker.JobLog(LogLevel::kProgress, "five", "Src::A");
    worker.JobLog(LogLevel::kProgressWarning, "six");
    worker.JobLog(LogLevel::kInformational, "seven");
    worker.PutJobText("Reading Staff...");
    const std::vector<std::string> expected = {
        "inc_progress\tfive",
        "log\t5\tfive\tSrc::A",
        "warn_progress\tsix",
        "log\t6\tsix\t",
        "log\t7\tseven\t",
        "inc_progress\tReading Staff...",
        "log\t7\tReading Staff...\tBridgeTaskBase::PutJobText",
    };
    EXPECT_EQ(host.lines, expected);
}

TEST(BridgeTaskBaseJobLog, BytesReachTheHostAsLatin1) {
    FakeRecordSource worker;
    SignalRecorder host(worker);
    worker.JobLog(LogLevel::kInformational, "caf\xe9");
    EXPECT_EQ(host.lines, std::vector<std::string>{"log\t7\tcaf\xe9\t"});
}

// A message that names a path is shown as the letters Windows-1252 gives its bytes; any other keeps its
// bytes, each one Latin-1 character, as a value's bytes do on their way through the program.
TEST(BridgeTaskBaseJobLog, APathIsShownAsItsWindows1252LettersOtherTextByteForByte) {
    FakeRecordSource worker;
    SignalRecorder host(worker);
    worker.JobLog(LogLevel::kInformational, "value \x8A\x80");
    worker.JobLogPath(LogLevel::kInformational, "folder /srv/\x8Akola-\x80/");
    EXPECT_THROW(worker.JobErrorPath(LogLevel::kError, "cache /srv/\x8Akola/x.db"), XException);
    const std::vector<std::string> expected = {"7 value \xC2\x8A\xC2\x80", "7 folder /srv/Škola-€/",
                                               "3 cache /srv/Škola/x.db"};
    EXPECT_EQ(host.levelMessages, expected);
}

TEST(BridgeTaskBaseJobLog, JobErrorLogsThenThrowsWithCodeZero) {
    FakeRecordSource worker;
    SignalRecorder host(worker);
    try {
        worker.JobError(LogLevel::kCritical, "broken", "X::Y");
        FAIL() << "JobError returned";
    } catch (const XException &e) {
        EXPECT_STREQ(e.what(), "broken");
        EXPECT_EQ(e.GetCode(), 0);
    }
    EXPECT_EQ(host.lines, std::vector<std::string>{"log\t2\tbroken\tX::Y"});
}

TEST(BridgeTaskBase, LoadListIsNotSetUp) {
    FakeRecordSource worker;
    SignalRecorder host(worker);
    EXPECT_FALSE(worker.LoadList("", "", "", ""));
    EXPECT_EQ(host.lines, std::vector<std::string>{"log\t3\tNot set up yet.\tBridgeTaskBase::LoadList"});
}

TEST(BridgeTaskBaseProgress, TotalFollowsFlagsFiltersAndLastExport) {
    struct Case {
        const char *name;
        int flags;
        const char *updateDate; // "" for no state file
        int year, month, day;   // today
        bool filterDaily;
        int expected;
    };
    // Counts: setup 0, look-up tables 4, import 30, daily 1, period 2.
    const Case cases[] = {
        {"tables only", 1, "", 2026, 12, 17, false, 36},
        {"10 days back", 3, "07-Dec-2026", 2026, 12, 17, false, 41},
        {"60 days back", 3, "18-Oct-2026", 2026, 12, 17, false, 68},
        {"no state file in December", 3, "", 2026, 12, 17, false, 89},
        {"no state file in August", 3, "", 2026, 8, 17, false, 36 + (348 / 6) * 1 + 1 + (348 / 6) * 2 + 1},
        {"update date today", 3, "17-Dec-2026", 2026, 12, 17, false, 41},
        {"update date in the future", 3, "20-Dec-2026", 2026, 12, 17, false, 41},
        {"attendance only, daily filtered", 2, "07-Dec-2026", 2026, 12, 17, true, 6 + 1 * 2 + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        if (*c.updateDate)
            WriteStateFile(dir.path(), c.updateDate);
        FrozenClock clock(c.year, c.month, c.day);
        FakeRecordSource worker;
        ASSERT_TRUE(worker.SetRDEFolder(dir.path()));
        QMap<QString, QString> values = RunValues(dir.path());
        if (c.filterDaily)
            values["filterdaily"] = "true";
        worker.SetRunValues(values);
        SignalRecorder host(worker);
        EXPECT_EQ(worker.CalculateProgressSize(c.flags, 0, 4, 30, 1, 2, worker.GetRDEFolder()), c.expected);
        EXPECT_EQ(host.Logged(7),
                  std::vector<std::string>{"Calculating Progress Size: Setup total is 0 or less"});
    }
}

TEST(BridgeTaskBaseProgress, EveryEmptyCountIsNotedInOrder) {
    FakeRecordSource worker;
    SignalRecorder host(worker);
    EXPECT_EQ(worker.CalculateProgressSize(1, 0, 0, 0, 0, -1, worker.GetRDEFolder()), 2);
    const std::vector<std::string> expected = {
        "Calculating Progress Size: Setup total is 0 or less",
        "Calculating Progress Size: LUT total is 0 or less",
        "Calculating Progress Size: Import total is 0 or less",
        "Calculating Progress Size: Daily Att total is 0 or less",
        "Calculating Progress Size: Period Att total is 0 or less",
    };
    EXPECT_EQ(host.Logged(7), expected);
}

class StartExecutionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        worker.m_lookupSize = 4;
        worker.m_importSize = 30;
        worker.m_dailyAttSize = 1;
        worker.m_periodAttSize = 2;
        worker.m_setupSize = 0;
    }
    QString Path(const char *name) const { return dir.path() + "/" + name; }

    QTemporaryDir dir;
    FakeRecordSource worker;
};

// A whole table step through the worker base, against rows served by the test double.
TEST_F(StartExecutionTest, RunReportsProgressAndWritesTheTables) {
    FrozenClock clock(2026, 12, 17);
    const QString folder = Path("import");
    worker.SetRows({{"1", "Ann"}, {"2", "Bob"}});
    worker.SetExecute([this](QMap<QString, QString>, int flags) {
        EXPECT_EQ(flags, 1);
        worker.StartImport();
        for (const char *title : {"Students", "Staff"}) {
            worker.StartTable(title, XString(title) + ".rxf");
            worker.ClearColumnSpecs();
            worker.AddHeaderField("Key");
            worker.AddHeaderField("Name");
            worker.AddColumnSpec(nullptr, "key", worker.Column(0));
            worker.AddColumnSpec(nullptr, "name", worker.Column(1));
            worker.WriteTable();
            worker.ClearColumnSpecs();
            worker.EndTable();
        }
        worker.FinishImport();
        return true;
    });
    SignalRecorder host(worker);
    EXPECT_TRUE(worker.StartExecution(RunValues(folder), 1));

    const std::vector<std::string> progress = {
        "inc_progress\tStarting Execution...",
        "start_progress\t36",
        "inc_progress\tReading Students...",
        "inc_progress\tReading Staff...",
    };
    std::vector<std::string> seen;
    for (const std::string &line : host.lines) {
        if (line.rfind("log\t", 0) != 0)
            seen.push_back(line);
    }
    EXPECT_EQ(seen, progress);
    EXPECT_EQ(worker.m_progressTotal, 36);
    EXPECT_TRUE(host.Has("log\t7\tRDE Folder is: " + QDir(folder).absolutePath().toStdString() + "/\t"));
    EXPECT_TRUE(host.Has("log\t7\tUpdate Date is: \t"));
    EXPECT_EQ(ReadFileBytes(folder + "/Students.rxf"), "1\tAnn\r\n2\tBob\r\n");
    EXPECT_EQ(ReadFileBytes(folder + "/Staff.rxf"), "1\tAnn\r\n2\tBob\r\n");
    EXPECT_TRUE(QFile::exists(folder + "/TVK.RDE"));
}

TEST_F(StartExecutionTest, UpdateDateOfTheStateFileIsLogged) {
    FrozenClock clock(2026, 12, 17);
    WriteStateFile(Path("import"), "07-Dec-2026");
    SignalRecorder host(worker);
    EXPECT_TRUE(worker.StartExecution(RunValues(Path("import")), 1));
    EXPECT_TRUE(host.Has("log\t7\tUpdate Date is: Dec 07 2026\t"));
    EXPECT_EQ(worker.m_updateDate.Format("YYYY-MM-DD"), XString("2026-12-07"));
}

TEST_F(StartExecutionTest, FailuresEndTheRunWithTheirReport) {
    struct Case {
        const char *name;
        std::function<bool()> execute;
        std::vector<std::string> tail; // the lines after "start_progress"
    };
    const Case cases[] = {
        {"false result",
         [] { return false; },
         {"inc_progress\tBridge execution failed, consult logs for more information.",
          "log\t5\tBridge execution failed, consult logs for more information.\t"}},
        {"XException",
         []() -> bool { throw XException("Query failed: no table", 7); },
         {"log\t3\tQuery failed: no table\t"}},
        {"job error",
         [this]() -> bool { worker.JobError(LogLevel::kCritical, "fatal thing"); },
         {"log\t2\tfatal thing\t", "log\t3\tfatal thing\t"}},
        {"other exception",
         []() -> bool { throw std::runtime_error("boom"); },
         {"log\t3\tExecute failed for an unkown reason, please consult Quillspan support.\t"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        worker.SetExecute([&c](QMap<QString, QString>, int) { return c.execute(); });
        SignalRecorder host(worker);
        EXPECT_FALSE(worker.StartExecution(RunValues(Path("import")), 1));
        const int start = host.IndexOf("start_progress\t36");
        ASSERT_GE(start, 0);
        const std::vector<std::string> tail(host.lines.begin() + start + 1, host.lines.end());
        EXPECT_EQ(tail, c.tail);
    }
}

TEST_F(StartExecutionTest, FolderThatCannotBeCreatedIsAFileError) {
    QFile blocker(Path("taken"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = Path("taken/import");
    bool executed = false;
    worker.SetExecute([&executed](QMap<QString, QString>, int) { return executed = true; });
    SignalRecorder host(worker);
    EXPECT_FALSE(worker.StartExecution(RunValues(folder), 3));
    EXPECT_FALSE(executed);
    const std::string message = "Could not create rde folder: " + folder.toStdString();
    const std::vector<std::string> expected = {
        "inc_progress\tStarting Execution...",
        "log\t5\tStarting Execution...\t",
        "log\t3\t" + message + ": Not a directory\tBridgeTaskBase::SetRDEFolder",
        "error\tfile\t" + message,
    };
    EXPECT_EQ(host.lines, expected);
}

// A failure before the extraction (here in the progress total) is caught by the same guard.
TEST_F(StartExecutionTest, FailureBeforeTheExtractionIsCaughtToo) {
    class ThrowingTotal : public FakeRecordSource {
    public:
        int GetProgressSize(int) override { throw XException("cannot read the state file"); }
    } throwing;
    bool executed = false;
    throwing.SetExecute([&executed](QMap<QString, QString>, int) { return executed = true; });
    SignalRecorder host(throwing);
    EXPECT_FALSE(throwing.StartExecution(RunValues(Path("import")), 3));
    EXPECT_FALSE(executed);
    EXPECT_TRUE(host.Has("log\t3\tcannot read the state file\t"));
    EXPECT_TRUE(host.With("start_progress").empty());
    EXPECT_EQ(throwing.RunValue("path"), XString(""));
}

TEST_F(StartExecutionTest, RunValuesAreReadableOnlyDuringTheRun) {
    XString seen;
    worker.SetExecute([this, &seen](QMap<QString, QString>, int) {
        seen = worker.RunValue("appShortName_");
        return true;
    });
    EXPECT_TRUE(worker.StartExecution(RunValues(Path("import")), 1));
    EXPECT_EQ(seen, XString("TVK"));
    EXPECT_EQ(worker.RunValue("appShortName_"), XString(""));
}

namespace {

// A folder below base whose absolute path is length characters long, in parts short enough for the
// file system.
QString PathOfLength(const QString &base, int length) {
    QString path = base;
    while (path.size() < length) {
        const int part = std::min(100, length - path.size() - 1);
        path += "/" + QString(std::max(part, 1), QLatin1Char('p'));
    }
    return path;
}

} // namespace

// The import folder is held whole by the run's paths or refused before it is made: a character that
// Windows-1252 lacks would become "?", and a path with no room for the longest name below it would
// fail, or be cut, part way through the run.
TEST_F(StartExecutionTest, AFolderWhosePathCannotBeHeldWholeIsRefusedUnmade) {
    const QString base = QDir(dir.path()).absolutePath();
    const QString notWindows1252 =
        "The import folder's path cannot be written in Windows-1252, so this run did not start: ";
    const QString tooLong =
        "The import folder's path is %1 characters long, and at most 215 fit, so this run did not start: ";
    struct Case {
        QString folder;
        QString reason; // null: the folder is taken
    };
    const QString at = PathOfLength(base, 215), over = PathOfLength(base, 216);
    const QString far = PathOfLength(base, 262), farther = PathOfLength(base, 600);
    const Case cases[] = {
        {base + "/Schüle", QString()},
        {base + "/Café ½ ©", QString()},
        {at, QString()},
        {base + "/школа", notWindows1252 + base + "/школа"},
        {base + "/学校", notWindows1252 + base + "/学校"},
        {base + "/a\U0001F600", notWindows1252 + base + "/a\U0001F600"},
        {base + "/Schüle/école/Ω", notWindows1252 + base + "/Schüle/école/Ω"},
        {over, tooLong.arg(216) + over},
        {far, tooLong.arg(262) + far},
        {farther, tooLong.arg(600) + farther},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        FakeRecordSource fresh;
        EXPECT_EQ(fresh.CheckRDEFolder(c.folder), c.reason);
        SignalRecorder host(fresh);
        bool executed = false;
        fresh.SetExecute([&executed](QMap<QString, QString>, int) { return executed = true; });
        const bool taken = fresh.StartExecution(RunValues(c.folder), 1);
        EXPECT_EQ(taken, c.reason.isNull());
        EXPECT_EQ(executed, c.reason.isNull());
        EXPECT_EQ(QFileInfo(c.folder).isDir(), c.reason.isNull());
        if (c.reason.isNull()) {
            // The folder spec names the folder on disk, with room for the longest name below it.
            XFileSpec file(fresh.GetRDEFolder());
            file.AppendFolder("Attendance");
            file.Create();
            file.SetName("Attendance.db-journal");
            file.Create();
            EXPECT_TRUE(QFileInfo(c.folder + "/Attendance/Attendance.db-journal").isFile());
        } else {
            // The recorder keeps each character as a Latin-1 byte.
            EXPECT_TRUE(host.Has("error\tfile\t" + c.reason.toLatin1().toStdString()));
            EXPECT_TRUE(host.With("start_progress").empty());
        }
    }
    // Nothing was made beside or below the folders that were taken.
    const QStringList made = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(made, QStringList({"Café ½ ©", "Schüle", QString(100, QLatin1Char('p'))}));
    EXPECT_FALSE(QFileInfo::exists(base + "/Schüle/école"));
}

namespace {

// A folder below base whose absolute path is length characters long, euros of them "€" at its end
// (three bytes each in UTF-8), in parts short enough for one name of the file system.
QString PathWithEuros(const QString &base, int length, int euros) {
    QString tail;
    for (int left = euros; left > 0; left -= 80)
        tail += "/" + QString(std::min(80, left), QChar(0x20AC));
    return PathOfLength(base, length - tail.size()) + tail;
}

} // namespace

// Each limit of a folder is told as what it is: the cache's path counts in bytes of UTF-8, where SQLite
// must open it, and a school value that makes the log's name too long for the folder is told as the
// cause, never as a folder that fits less than nothing. The worker's own check counts the same names,
// from the same values, as the framework's.
TEST_F(StartExecutionTest, AFolderIsRefusedByTheLimitItMeetsAndTellsIt) {
    const QString base = QDir(dir.path()).absolutePath();
    const QString tooManyBytes = "The import folder's path is 215 characters long, %1 bytes in UTF-8, and at "
                                 "most 479 bytes fit, so this run did not start: ";
    const QString logTooLong = "The school value makes the log file's name %1 characters long, and at most "
                               "%2 fit in the import folder, so this run did not start: ";
    struct Case {
        const char *label;
        QString folder;
        QString school;
        QString reason; // null: the folder is taken
    };
    const QString bytesAt = PathWithEuros(base, 215, 132), bytesOver = PathWithEuros(base, 215, 133);
    const QString shortFolder = PathOfLength(base, 40), longest = PathOfLength(base, 215);
    const QString school300(300, QLatin1Char('s'));
    const Case cases[] = {
        {"479 bytes", bytesAt, "101", QString()},
        {"481 bytes", bytesOver, "101", tooManyBytes.arg(481) + bytesOver},
        {"a school value of 300 characters", shortFolder, school300,
         logTooLong.arg(319).arg(199) + shortFolder},
        {"a school value of 180 characters", shortFolder, QString(180, QLatin1Char('s')), QString()},
        {"a school value of 181 characters", shortFolder, QString(181, QLatin1Char('s')),
         logTooLong.arg(200).arg(199) + shortFolder},
        {"a school value of five characters", longest, "12345", QString()},
        {"a school value of six characters", longest, "123456", logTooLong.arg(25).arg(24) + longest},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QDir(base).removeRecursively();
        QDir().mkpath(base);
        QMap<QString, QString> values = RunValues(c.folder);
        values["school"] = c.school;
        FakeRecordSource fresh;
        EXPECT_EQ(fresh.CheckRDEFolder(c.folder, RunFileNames::ForRun(values)), c.reason);
        SignalRecorder host(fresh);
        int cached = -1;
        fresh.SetExecute([&fresh, &cached](QMap<QString, QString>, int) {
            // The cache opens where the folder was taken.
            fresh.StartAttTable("DAILY_ATT", false, false);
            fresh.EndTable();
            cached = fresh.UpdateAttRow("DAILY_ATT", "S1", MakeDate(2026, 12, 16), "", "", "A", "", "", "",
                                        "", "", "");
            return true;
        });
        EXPECT_EQ(fresh.StartExecution(values, 1), c.reason.isNull());
        EXPECT_EQ(QFileInfo(c.folder).isDir(), c.reason.isNull());
        if (c.reason.isNull()) {
            EXPECT_EQ(cached, 1);
            EXPECT_TRUE(QFileInfo(c.folder + "/Attendance/Attendance.db").isFile());
        } else {
            EXPECT_EQ(cached, -1);
            EXPECT_TRUE(host.Has("error\tfile\t" + c.reason.toLatin1().toStdString()));
        }
    }
}
