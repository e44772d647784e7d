// The log: console line format, file lines, the header block, pruning of old log files and the copy
// of the log, with real files in a temporary folder and a frozen clock.
#include "app/logmanager.h"

#include "app/keywords.h"
#include "platform/win32/win32time.h"
#include "support/streamcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace {

// Must name the same day as the clock set in SetUp; the tests build the names of today's log files
// from it, so the two change together.
const char *const kToday = "2026-03-05";

// Each test gets a fresh folder and a clock stopped at 5 March 2026, 14:07:09, so whole log lines
// can be compared literally. A LogManager local to a test body is destroyed before the fixture,
// and so before the folder is deleted.
class LogManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The third field is the day of the week and the fourth the day of the month, so the 5 is
        // the date and 14, 7, 9 the time.
        win32::SYSTEMTIME now = {2026, 3, 0, 5, 14, 7, 9, 0};
        ASSERT_TRUE(win32::SetTestClock(now));
    }
    // Runs even when an assertion stopped the test, so the frozen time does not leak into later
    // tests of the process.
    void TearDown() override { win32::ClearTestClock(); }

    QString folder() const { return dir.path(); }
    QString path(const QString &name) const { return dir.filePath(name); }

    static std::string readFile(const QString &file) {
        QFile f(file);
        // Opened without text mode, so the CR LF line ends reach the comparisons unchanged. The
        // marker text keeps a file that cannot be opened apart from an empty one.
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        return f.readAll().toStdString();
    }
    // The names in the folder that begin with start, in name order, joined by blanks.
    static std::string names(const QString &in, const char *start) {
        QStringList list;
        for (const QString &name : QDir(in).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort))
            if (name.startsWith(start))
                list << name;
        // Sorts by character code, whatever the locale: capitals come before small letters and "-"
        // before digits, so "TVK-1-..." precedes "TVK-12-..." and "tvk-1-..." comes last. The
        // expected lists of the pruning tests rely on this order.
        list.sort();
        return list.join(' ').toStdString();
    }
    static void touch(const QString &file, const char *text = "old\r\n") {
        // Creates the file or empties an existing one. A failed assertion here leaves only this
        // helper; the calling test carries on.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // A log with its file open in the temporary folder; the setup line is left out of the capture.
    void openLog(LogManager &log, const QString &prefix = "TVK-North") {
        StreamCapture quiet;
        log.setLogFolder(folder());
        // The folder must be set first, because setting the name is what opens the file. As in
        // touch, a failure returns to the caller without ending the test.
        ASSERT_TRUE(log.setLogName(prefix));
    }

    QTemporaryDir dir;
};

// Level names are padded to 13 characters, except for level 6, whose name is empty and leaves an
// empty field. Levels outside 0 to 7 print nothing on the console.
TEST_F(LogManagerTest, ConsoleLinesByLevel) {
    struct Case {
        int level;
        const char *message;
        const char *source;
        std::string expected;
    };
    // In the last case each TAB, CR and LF becomes one blank of its own, which is why
    // "driver\r\nsaid" comes out with two blanks.
    const Case cases[] = {
        {4, "Careful", "AppBase::qMessageOutput",
         "log\tWarning      \t14:07:09\tAppBase::qMessageOutput\tCareful\n"},
        {0, "m", "", "log\tEmergency    \t14:07:09\t\tm\n"},
        {3, "m", "s", "log\tError        \t14:07:09\ts\tm\n"},
        {5, "m", "s", "log\tProgress     \t14:07:09\ts\tm\n"},
        {6, "m", "s", "log\t\t14:07:09\ts\tm\n"},
        {7, "m", "s", "log\tInformational\t14:07:09\ts\tm\n"},
        {-1, "m", "s", ""},
        {8, "m", "s", ""},
        {9, "m", "s", ""},
        {10, "m", "s", ""},
        // A driver text with TAB and line breaks stays one line of five fields.
        {3, "[S1000]\tdriver\r\nsaid no\n", "A\tB",
         "log\tError        \t14:07:09\tA B\t[S1000] driver  said no \n"},
    };
    LogManager log("TVK");
    for (const Case &c : cases) {
        // A new capture for each case, so that its output holds the line of this level alone.
        StreamCapture capture;
        log.log(c.level, c.message, c.source);
        EXPECT_EQ(capture.out(), c.expected) << c.level << " " << c.message;
        EXPECT_EQ(capture.err(), "");
    }
}

TEST_F(LogManagerTest, MaskChoosesTheChannels) {
    struct Case {
        int mask;
        bool console;
        bool file;
    };
    // Bit 0 of the mask stands for the console and bit 1 for the file: -1 has both set, -2 clears
    // bit 0 and leaves the file, -3 clears bit 1 and leaves the console, 0 has neither.
    const Case cases[] = {{-1, true, true}, {-2, false, true}, {-3, true, false}, {0, false, false}};
    for (const Case &c : cases) {
        QTemporaryDir own;
        LogManager log("TVK");
        {
            StreamCapture quiet;
            log.setLogFolder(own.path());
            log.setLogName("P");
        }
        // Measured after the setup, which writes a line of its own to the file. The comparison
        // below also needs log() to have handed its bytes to the file system by the time it
        // returns, as the log is still open.
        const qint64 before = QFileInfo(log.logFilePath()).size();
        log.setStyle(c.mask);
        StreamCapture capture;
        log.log(LogLevel::kInformational, "hello", "src");
        EXPECT_EQ(capture.out().empty(), !c.console) << c.mask;
        EXPECT_EQ(QFileInfo(log.logFilePath()).size() > before, c.file) << c.mask;
    }
}

TEST_F(LogManagerTest, FileLines) {
    LogManager log("TVK");
    StreamCapture capture;
    log.setLogFolder(folder());
    EXPECT_TRUE(log.setLogName("TVK-North"));
    const QString file = path(QString("TVK-North-%1.log").arg(kToday));
    EXPECT_EQ(log.logFilePath(), file);
    EXPECT_EQ(log.logFileName(), QString("TVK-North-%1.log").arg(kToday));
    // The file keeps the TAB and the line break of the message as they are, while the console line
    // shows blanks in their place.
    log.log(LogLevel::kWarning, "Careful\tnow\r\nplease", "X::y");
    log.log(LogLevel::kProgressWarning, "progress warning", "X::y");
    log.log(LogLevel::kDebug, "debug only in the file", "");
    // This level and level 10 on the next line must leave no trace on either channel; both outputs
    // are compared in full below, so a stray line would fail the test.
    log.log(LogLevel::kNone, "never", "");
    log.log(10, "never", "");
    log.dispatch(LogLevel::kDebug, LogManager::kFileChannel, "dispatched", "AppBase::LogHeader");
    log.log(LogLevel::kProprietary, "secret-ish", "S");
    const std::string proprietaryLine = "TVK:14:07:09: Proprietary   S: secret-ish";
    // The whole finished line is encoded, with application name, time and level, not just the
    // message; only the "proprietary:" mark in front stays readable.
    const std::string encoded = QByteArray::fromStdString(proprietaryLine).toBase64().toStdString();
    EXPECT_EQ(readFile(file), "TVK:14:07:09: Informational LogManager::setupLogFile: Log file " +
                                  file.toStdString() +
                                  " setup.\r\n"
                                  "TVK:14:07:09: Warning       X::y: Careful\tnow\r\nplease\r\n"
                                  "TVK:14:07:09:  X::y: progress warning\r\n"
                                  "TVK:14:07:09: Debug         : debug only in the file\r\n"
                                  "TVK:14:07:09: Debug         AppBase::LogHeader: dispatched\r\n"
                                  "proprietary:" +
                                  encoded + "\r\n");
    // The console got the setup line and the warning, not the levels above 7.
    EXPECT_EQ(capture.out(), "log\tInformational\t14:07:09\tLogManager::setupLogFile\tLog file " +
                                 file.toStdString() +
                                 " setup.\n"
                                 "log\tWarning      \t14:07:09\tX::y\tCareful now  please\n"
                                 "log\t\t14:07:09\tX::y\tprogress warning\n");
}

TEST_F(LogManagerTest, SecondSetupOfTheDayAppends) {
    touch(path(QString("TVK-North-%1.log").arg(kToday)), "earlier run\r\n");
    LogManager log("TVK");
    openLog(log);
    // rfind with position 0 can match only at the start, so this checks that the old text comes
    // first and the new setup line follows it directly.
    EXPECT_EQ(readFile(log.logFilePath()).rfind("earlier run\r\nTVK:14:07:09: Informational", 0), 0u);
}

TEST_F(LogManagerTest, HeaderBlock) {
    LogManager log("TVK");
    openLog(log);
    const qint64 start = QFileInfo(log.logFilePath()).size();
    // With both channels masked off the header blocks are still expected in the file: writeHeader
    // does not obey the mask.
    log.setStyle(0);
    StreamCapture capture;
    // Without a title the heading is just "Log File", the build and version lines are left out,
    // and no "started" line goes to the console.
    log.writeHeader("", "", "");
    log.writeHeader("TVK Bridge", "2.2.0.0", "Mar  5 2026 10:00:00");
    const std::string rule(73, '-');
    // Taken from the same function the header is expected to use, since the name depends on the
    // machine running the test.
    const std::string os = osVersionName().toStdString();
    const std::string expected = "\r\n" + rule + "\r\nLog File\r\n" + rule +
                                 "\r\n\r\n"
                                 "Generated on   : Mar 05 2026 02:07:09 PM\r\n"
                                 "               : " +
                                 os + "\r\n" + rule +
                                 "\r\n\r\n"
                                 "\r\n" +
                                 rule + "\r\nTVK Bridge File\r\n" + rule +
                                 "\r\n\r\n"
                                 "Built on       : Mar  5 2026 10:00:00\r\n"
                                 "Generated on   : Mar 05 2026 02:07:09 PM\r\n"
                                 "Version        : 2.2.0.0\r\n"
                                 "               : " +
                                 os + "\r\n" + rule + "\r\n\r\n";
    // Skips the setup line. The build date appears just as it was passed in, with its two blanks,
    // whereas the generated time is formatted from the clock: 14:07:09 becomes 02:07:09 PM.
    EXPECT_EQ(readFile(log.logFilePath()).substr(start), expected);
    // The title line reaches the console whatever the mask.
    EXPECT_EQ(capture.out(), "log\tInformational\t14:07:09\t\tTVK Bridge started.\n");
}

TEST_F(LogManagerTest, NoFileBeforeFolderAndPrefix) {
    LogManager log("TVK");
    StreamCapture capture;
    log.setLogFolder(folder() + "/logs/deeper");
    EXPECT_TRUE(QFileInfo(folder() + "/logs/deeper").isDir());
    // The folder is known but no prefix is, so there is no file name to open yet.
    EXPECT_FALSE(log.setupLogFile());
    // An empty name counts as success although it opens no file, so a true result alone does not
    // prove that a log file exists; logFilePath() is empty then.
    EXPECT_TRUE(log.setLogName(""));
    EXPECT_TRUE(log.logFilePath().isEmpty());
    EXPECT_TRUE(QDir(folder() + "/logs/deeper").isEmpty());
    log.writeHeader("Title", "1", "d");
    log.dispatch(LogLevel::kDebug, LogManager::kFileChannel, "nowhere", "");
    // The level-8 "not set" lines appear nowhere; only the title reaches the console.
    EXPECT_EQ(capture.out(), "log\tInformational\t14:07:09\t\tTitle started.\n");
}

TEST_F(LogManagerTest, FileThatCannotBeOpened) {
    // A folder in the place of today's log file makes the open fail.
    ASSERT_TRUE(QDir(folder()).mkdir(QString("TVK-North-%1.log").arg(kToday)));
    LogManager log("TVK");
    StreamCapture capture;
    log.setLogFolder(folder());
    EXPECT_FALSE(log.setLogName("TVK-North"));
    EXPECT_FALSE(log.isLogFileOpen());
    EXPECT_EQ(capture.out(), "log\tError        \t14:07:09\tLogManager::setupLogFile\tLog file " +
                                 path(QString("TVK-North-%1.log").arg(kToday)).toStdString() +
                                 " cannot be opened.\n");
}

TEST_F(LogManagerTest, PruningKeepsSevenOfExactlyThisPrefix) {
    // Eight earlier files and the one opened today make nine; keeping seven removes 2026-02-20 and
    // 2026-02-21.
    const char *const earlier[] = {"2026-02-20", "2026-02-21", "2026-02-22", "2026-02-23",
                                   "2026-02-24", "2026-02-25", "2026-02-26", "2026-02-27"};
    for (const char *date : earlier)
        touch(path(QString("TVK-1-%1.log").arg(date)));
    // Names that only look alike are never the log's to delete.
    const char *const strangers[] = {"TVK-12-2026-01-01.log",    "TVK-1-notes.log",
                                     "TVK-1-2026-01-01.log.bak", "tvk-1-2026-01-01.log",
                                     "TVK-1-2026-1-1.log",       "XTVK-1-2026-01-01.log"};
    for (const char *name : strangers)
        touch(path(name));
    // A folder whose name fits the pattern and would sort as the oldest. It must be neither
    // deleted nor counted among the seven.
    ASSERT_TRUE(QDir(folder()).mkdir("TVK-1-2026-01-02.log"));

    LogManager log("TVK");
    openLog(log, "TVK-1");

    // Of nine files of the prefix the two oldest went; the look-alikes and the folder stayed.
    EXPECT_EQ(
        names(folder(), ""),
        "TVK-1-2026-01-01.log.bak TVK-1-2026-01-02.log TVK-1-2026-02-22.log TVK-1-2026-02-23.log TVK-1-2026-02-24.log TVK-1-2026-02-25.log TVK-1-2026-02-26.log TVK-1-2026-02-27.log TVK-1-2026-03-05.log TVK-1-2026-1-1.log TVK-1-notes.log TVK-12-2026-01-01.log XTVK-1-2026-01-01.log tvk-1-2026-01-01.log");
    for (const char *name : strangers)
        EXPECT_TRUE(QFile::exists(path(name))) << name;
    EXPECT_TRUE(QFileInfo(path("TVK-1-2026-01-02.log")).isDir());
}

TEST_F(LogManagerTest, PruningNeverRemovesTheFileJustOpened) {
    // Eight files dated after today (a clock set back) sort after today's file.
    for (int day = 1; day <= 8; ++day)
        touch(path(QString("P-2027-01-0%1.log").arg(day)));
    LogManager log("TVK");
    // Nine files again, but here today's sorts first and would be the first to go by name order.
    // The two oldest others, 2027-01-01 and 2027-01-02, go in its place.
    openLog(log, "P");
    EXPECT_TRUE(QFile::exists(log.logFilePath()));
    EXPECT_TRUE(log.isLogFileOpen());
    EXPECT_EQ(
        names(folder(), "P-"),
        "P-2026-03-05.log P-2027-01-03.log P-2027-01-04.log P-2027-01-05.log P-2027-01-06.log P-2027-01-07.log P-2027-01-08.log");
    log.setStyle(LogManager::kMaskFileOnly);
    log.log(LogLevel::kInformational, "still written", "");
    // Reads the file back by name: on Linux, writes to a deleted but still open file would succeed
    // and go unnoticed.
    EXPECT_NE(readFile(log.logFilePath()).find("still written"), std::string::npos);
}

TEST_F(LogManagerTest, CopyIntoTheImportFolder) {
    LogManager log("TVK");
    openLog(log);
    const QString importFolder = folder() + "/import";
    ASSERT_TRUE(QDir().mkpath(importFolder));
    const QString copy = importFolder + "/" + log.logFileName();
    touch(copy, "an older copy of the day\r\n");

    // A debug line goes to the file but not to the console, so no capture is needed. The
    // comparison below fails if the copy misses this latest line.
    log.log(LogLevel::kDebug, "run line", "");
    EXPECT_TRUE(log.copyLogFileTo(importFolder));
    EXPECT_EQ(readFile(copy), readFile(log.logFilePath()));
    // Hidden files are listed too, so a temporary file left behind by the copying would show up
    // here.
    EXPECT_EQ(QDir(importFolder).entryList(QDir::Files | QDir::Hidden), QStringList() << log.logFileName());

    // The log folder itself: nothing is copied and the log stays whole.
    const std::string before = readFile(log.logFilePath());
    EXPECT_TRUE(log.copyLogFileTo(folder()));
    // The same folder spelled differently. It must be recognised as the log's own folder, as
    // copying the file onto itself could destroy it.
    EXPECT_TRUE(log.copyLogFileTo(folder() + "/./"));
    EXPECT_EQ(readFile(log.logFilePath()), before);

    // A missing folder is not created.
    EXPECT_FALSE(log.copyLogFileTo(folder() + "/absent"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "/absent"));

    LogManager noFile("TVK");
    EXPECT_FALSE(noFile.copyLogFileTo(importFolder));
}

TEST_F(LogManagerTest, ProcessWideLogWritesAHeaderOnEveryRequest) {
    StreamCapture capture;
    // This instance belongs to the process, not to the test, so the settings made on it below
    // outlast the test.
    LogManager *log = LogManager::namedInstance("TVK");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(LogManager::defaultInstance(), log);
    EXPECT_EQ(log->appName(), "TVK");
    // Holds only while the class has its own Qt meta-object; without Q_OBJECT the name reported
    // would be that of the base class.
    EXPECT_STREQ(log->metaObject()->className(), "LogManager");
    log->setLogFolder(folder());
    ASSERT_TRUE(log->setLogName("TVK-x"));
    const qint64 start = QFileInfo(log->logFilePath()).size();
    LogManager::defaultInstance();
    // Each of these two requests adds a header block: the one before without a title, this one
    // with "Title". The empty build date leaves out the "Built on" line, and the empty names do
    // not replace the application name.
    LogManager::instance("", "", "", "Title", "", "");
    EXPECT_EQ(log->appName(), "TVK");
    const std::string text = readFile(log->logFilePath()).substr(start);
    EXPECT_NE(text.find("\r\nLog File\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nTitle File\r\n"), std::string::npos);
    EXPECT_LT(text.find("\r\nLog File\r\n"), text.find("\r\nTitle File\r\n"));
    EXPECT_EQ(text.find("Built on"), std::string::npos);
    // The instance lives on after the temporary folder is deleted, so both channels are switched
    // off for whatever is logged later.
    log->setStyle(0);
    log->log(LogLevel::kInformational, "closing", "");
}

TEST(LogManagerNames, LevelNamesAndOsName) {
    LogManager log;
    EXPECT_EQ(log.levelName(-1), "None         ");
    EXPECT_EQ(log.levelName(9), "Proprietary  ");
    EXPECT_EQ(log.levelName(6), "");
    EXPECT_EQ(log.levelName(42), "");
    EXPECT_FALSE(osVersionName().isEmpty());
}

// A file size limit makes the log's writes fail while it holds (EFBIG), the way a full disk or an I/O
// error does, and lets them through again once it is lifted.
class FileSizeLimit {
public:
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit just fails and the log can react to it.
    FileSizeLimit() : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN)) { ::getrlimit(RLIMIT_FSIZE, &m_old); }
    ~FileSizeLimit() {
        // The limit goes before the old handler comes back; in the other order a write in between
        // could kill the process.
        lift();
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool limitTo(rlim_t bytes) {
        struct rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays, so lift() can raise the soft one
        // again without privileges. The limit holds for every file the process writes, so keep the
        // time under it short.
        limit.rlim_cur = bytes;
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    void lift() { ::setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    struct rlimit m_old = {};
    void (*m_oldHandler)(int);
};

// A failed write neither ends the log nor passes unnoticed: it is told once per log file, and the
// lines after it reach the file again once it can take them.
TEST_F(LogManagerTest, AFailedWriteIsToldOnceAndTheLogGoesOn) {
    LogManager log("TVK");
    openLog(log);
    log.setStyle(LogManager::kMaskFileOnly);
    QStringList told;
    // The signal is emitted in this thread, so the slot runs directly and the list is up to date
    // as soon as log() returns.
    QObject::connect(&log, &LogManager::fileWriteFailed, [&](const QString &message) { told << message; });

    log.log(LogLevel::kInformational, "before the failure", "");
    FileSizeLimit limit;
    // A limit equal to the present size leaves the existing content alone and lets not one more
    // byte in.
    ASSERT_TRUE(limit.limitTo(rlim_t(QFileInfo(log.logFilePath()).size())));
    log.log(LogLevel::kInformational, "while the file takes nothing", "");
    log.log(LogLevel::kInformational, "still failing", "");
    limit.lift();
    // The lines that failed are expected in the file as well, ahead of this one: the log has to
    // hold them back and write them once the file takes data again.
    log.log(LogLevel::kInformational, "after the failure", "");

    EXPECT_EQ(1, told.size());
    const QString first = told.value(0);
    EXPECT_TRUE(first.startsWith("Could not write to the log file " + log.logFilePath() + ": "))
        << first.toStdString();
    const std::string text = readFile(log.logFilePath());
    for (const char *line :
         {"before the failure", "while the file takes nothing", "still failing", "after the failure"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_LT(text.find("still failing"), text.find("after the failure"));

    // Today's log set up again is a new log file: its first failure is told again.
    ASSERT_TRUE(log.setLogName("TVK-North"));
    // The limit is taken afresh because the file has grown since the first one: by the lines held
    // back, the last line and the new setup line.
    ASSERT_TRUE(limit.limitTo(rlim_t(QFileInfo(log.logFilePath()).size())));
    log.log(LogLevel::kInformational, "a failure of the new file", "");
    limit.lift();
    EXPECT_EQ(2, told.size());
}

// The reason a copy of the log could not be made.
TEST_F(LogManagerTest, AFailedCopySaysWhy) {
    LogManager log("TVK");
    openLog(log);
    const QString importFolder = folder() + "/import";
    // A folder in the copy's place cannot be replaced by the copy.
    ASSERT_TRUE(QDir().mkpath(importFolder + "/" + log.logFileName() + "/inside"));
    QString reason;
    // The folder inside keeps the occupied place from being empty, and the check below uses it to
    // show that the failed copy removed nothing.
    EXPECT_FALSE(log.copyLogFileTo(importFolder, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(QFileInfo(importFolder + "/" + log.logFileName() + "/inside").isDir());

    // Without this the last check could pass on the reason left by the first failure.
    reason.clear();
    EXPECT_FALSE(log.copyLogFileTo(folder() + "/absent", &reason));
    EXPECT_FALSE(reason.isEmpty());
}

} // namespace
