// The whole bridge beside another program that holds its attendance cache, and an attendance-only
// run given other key masking: tvkbridge is started against the TVK sample database, and each run
// that cannot do its work safely must fail with its error and leave the import folder byte for byte.
#include "samples/tvksampledatabase.h"

#include "support/faultinject.h"
#include "support/programlauncher.h"
#include "support/programoutcome.h"
#include "support/samplerun.h"
#include "support/sqliteholder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

const char *const kDsn = "TVKHOLDERS";
// A second data source over the same database.
const char *const kOtherDsn = "TVKHOLDERS2";

using Outcome = testsupport::ProgramOutcome;

QByteArray ReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using OtherProgram = testsupport::SqliteHolder;

class CacheHolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const std::string database = m_dir.filePath("tvk.db").toStdString();
        WriteTvkSampleDatabase(database, TvkLayout::TopSpeed, TvkDate::Today());
        ASSERT_TRUE(testsupport::ProgramLauncher(m_dir.path())
                        .WriteSqliteDataSource(kDsn, QString::fromStdString(database)));
    }

    QString Import(const QString &name = "") const { return m_dir.filePath("import") + "/" + name; }
    std::string Cache() const { return Import("Attendance/Attendance.db").toStdString(); }

    QStringList RunArgs(const QStringList &extra = {}, const char *dsn = kDsn) const {
        return testsupport::SampleRunArguments(Import(), dsn) + extra;
    }

    Outcome Start(const QStringList &args, const std::vector<std::string> &environment = {}) {
        testsupport::ProgramLauncher launcher(m_dir.path());
        launcher.timeoutMs = 180000;
        return testsupport::ReadOutcome(launcher, launcher.Run(args, environment));
    }

    // Adds kOtherDsn to the data sources, naming the same database.
    void AddOtherDataSource() const {
        QFile ini(testsupport::ProgramLauncher(m_dir.path()).odbcIni);
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(QString("[%1]\nDriver=SQLite3\nDatabase=%2\nNoCreat=1\n")
                      .arg(kOtherDsn, m_dir.filePath("tvk.db"))
                      .toUtf8());
    }

    QStringList UpdateFiles() const { return QDir(Import()).entryList({"*.RDU"}, QDir::Files); }

    // Every file below the import folder but the status files and the log, which each run rewrites.
    // With stateOnly, the table files and the master file are left out too: the state file, the
    // update files and the cache.
    QMap<QString, QByteArray> FolderBytes(bool stateOnly = false) const {
        QMap<QString, QByteArray> files;
        for (QDirIterator it(Import(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            if (path.endsWith(".tmp") || path.endsWith(".log"))
                continue;
            if (stateOnly && (path.endsWith(".rxf") || path.endsWith(".RDE")))
                continue;
            files[QDir(Import()).relativeFilePath(path)] = ReadFile(path);
        }
        return files;
    }
    void ExpectSameFiles(const QMap<QString, QByteArray> &before, bool stateOnly = false) const {
        const QMap<QString, QByteArray> now = FolderBytes(stateOnly);
        EXPECT_EQ(now.keys(), before.keys());
        for (auto file = before.cbegin(); file != before.cend(); ++file)
            EXPECT_TRUE(now.value(file.key()) == file.value()) << file.key().toStdString() << " changed";
    }

    QTemporaryDir m_dir;
};

// Each case waits one busy timeout (30 s) for the cache, and only one: the run fails with the
// cache's error, no other statement logs the lock, and the folder's state stays as it was. An
// ordinary run has written its tables by then; a change of the configuration is refused before it
// deletes anything, so every file stays.
TEST_F(CacheHolders, AProgramHoldingTheCacheFailsTheRunAtOnceAndKeepsTheFolder) {
    ASSERT_EQ(Start(RunArgs()).code, 0);
    struct Case {
        const char *name;
        OtherProgram::Hold hold;
        QStringList extra;
        bool tablesWritten;
    };
    const Case cases[] = {
        {"a writer, an ordinary run", OtherProgram::kWriter, {}, true},
        {"a reader, a configuration change", OtherProgram::kReader, {"--district=77"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QMap<QString, QByteArray> before = FolderBytes(c.tablesWritten);
        ASSERT_TRUE(before.contains("SchoolConfig.xml") && before.contains("Attendance/Attendance.db"));
        Outcome held;
        {
            OtherProgram other(Cache(), c.hold);
            held = Start(RunArgs(c.extra));
        }
        EXPECT_EQ(held.code, 1);
        const QString message = "Attendance: The attendance cache " + QString::fromStdString(Cache()) +
                                " is locked by another program: Sql Error: database is locked";
        EXPECT_FALSE(held.logs.filter(message).isEmpty()) << held.logs.join('\n').toStdString();
        for (const QString &line : held.logs) {
            if (line.contains("database is locked")) {
                EXPECT_TRUE(line.contains(message)) << line.toStdString();
            }
        }
        EXPECT_TRUE(held.logs.filter("Set Database: ").isEmpty());
        ExpectSameFiles(before, c.tablesWritten);
    }

    // Free again, the change goes through.
    const Outcome changed = Start(RunArgs({"--district=77"}));
    EXPECT_EQ(changed.code, 0) << changed.logs.join('\n').toStdString();
    EXPECT_TRUE(changed.logs.contains("Bridge Configuration Changed."));
}

// Masking switched in an attendance-only run would send attendance under keys the table files do
// not hold: the run refuses with an error that asks for a full run, and a full run then switches.
TEST_F(CacheHolders, AnAttendanceOnlyRunRefusesOtherKeyMasking) {
    ASSERT_EQ(Start(RunArgs()).code, 0);
    const QMap<QString, QByteArray> before = FolderBytes();
    for (const QStringList &masking :
         {QStringList{"--maskstu=Alt_Num"}, QStringList{"--maskstaff=Alt_Num"}}) {
        SCOPED_TRACE(masking.join(' ').toStdString());
        const Outcome att = Start(RunArgs(QStringList{"--att"} + masking));
        EXPECT_EQ(att.code, 1);
        EXPECT_FALSE(
            att.logs.filter("which an attendance-only run (--att) does not do. Run a full extraction")
                .isEmpty())
            << att.logs.join('\n').toStdString();
        EXPECT_TRUE(QString::fromLatin1(ReadFile(Import("Data ExtractorStatus.tmp"))).contains("\tFailed\t"));
        ExpectSameFiles(before);
    }

    const Outcome full = Start(RunArgs({"--maskstu=Alt_Num"}));
    ASSERT_EQ(full.code, 0) << full.logs.join('\n').toStdString();
    const Outcome att = Start(RunArgs({"--att", "--maskstu=Alt_Num"}));
    EXPECT_EQ(att.code, 0) << att.logs.join('\n').toStdString();
}

// A full run that switches the masking or the data source resets the folder's state, publishes its
// table files and is then killed or fails: the folder holds the new tables and no SchoolConfig.xml.
// An attendance-only run under the old settings would send attendance under keys those tables do not
// hold: it is refused with its error, and publishes nothing. A full run then puts the folder right,
// and attendance-only runs under its settings follow.
TEST_F(CacheHolders, AnAttendanceOnlyRunAfterAnInterruptedChangeOfTheTablesIsRefused) {
    AddOtherDataSource();
    const std::string updateFile = "*/Update *.RDU.tmp";
    struct Case {
        const char *name;
        QStringList changed; // the interrupted run's arguments
        std::vector<std::string> fault;
        QStringList attendanceOnly; // the attendance-only run under the old settings
    };
    const Case cases[] = {
        {"masking switched, killed after the table step", RunArgs({"--maskstu=Alt_Num"}),
         faultinject::killAt("open", updateFile), RunArgs({"--att"})},
        {"masking switched, failed after the table step", RunArgs({"--maskstu=Alt_Num"}),
         faultinject::failAt("write", updateFile, 1, "EIO"), RunArgs({"--att"})},
        {"data source changed, failed after the table step", RunArgs({}, kOtherDsn),
         faultinject::failAt("write", updateFile, 1, "EIO"), RunArgs({"--att"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Import()).removeRecursively();
        ASSERT_EQ(Start(RunArgs()).code, 0);
        const QByteArray tablesBefore = ReadFile(Import("Students.rxf"));

        const Outcome interrupted = Start(c.changed, c.fault);
        EXPECT_NE(interrupted.code, 0);
        ASSERT_FALSE(QFile::exists(Import("SchoolConfig.xml")));
        ASSERT_TRUE(QFile::exists(Import("TVK.RDE")));
        if (c.changed.contains("--maskstu=Alt_Num")) {
            EXPECT_NE(ReadFile(Import("Students.rxf")), tablesBefore)
                << "the tables were not published masked";
        }
        const QMap<QString, QByteArray> before = FolderBytes();

        const Outcome att = Start(c.attendanceOnly);
        EXPECT_EQ(att.code, 1);
        EXPECT_FALSE(
            att.logs
                .filter("The import folder holds table files but no SchoolConfig.xml that records the "
                        "settings they were written with")
                .filter("which an attendance-only run (--att) does not do. Run a full extraction")
                .isEmpty())
            << att.logs.join('\n').toStdString();
        EXPECT_TRUE(QString::fromLatin1(ReadFile(Import("Data ExtractorStatus.tmp"))).contains("\tFailed\t"));
        EXPECT_TRUE(UpdateFiles().isEmpty());
        ExpectSameFiles(before);

        const Outcome full = Start(c.changed);
        ASSERT_EQ(full.code, 0) << full.logs.join('\n').toStdString();
        const QStringList fullRunFiles = UpdateFiles();
        const Outcome attAfter = Start(c.changed + QStringList{"--att"});
        EXPECT_EQ(attAfter.code, 0) << attAfter.logs.join('\n').toStdString();
        EXPECT_EQ(UpdateFiles().size(), fullRunFiles.size() + 1);
    }
}

// A cache that cannot be opened for writing (here its open for writing fails with EACCES, as for a cache
// of another user with mode 644) fails the run with the cache's own error, and the folder's state stays
// as it was. An ordinary run meets its cache after its table step, and logs the failed open with its
// reason. A configuration change goes on in the cache of the global folder, which it looks at before it
// deletes anything, opening it for writing itself first for the system's reason: every file of the
// import folder stays, its own cache and its table files too.
TEST_F(CacheHolders, ACacheThatCannotBeOpenedFailsTheRunWithTheCachesError) {
    const QString global = m_dir.filePath("global");
    struct Case {
        const char *name;
        QString cache;       // the cache that cannot be opened
        const char *pattern; // its path, as the fault library matches the opens
        bool global;         // the state file names the global folder, which holds a cache
        QStringList extra;   // the run's arguments
        bool tablesWritten;  // the run has written its table files when it meets the cache
        const char *reason;  // how the error's reason begins
    };
    const Case cases[] = {
        {"an ordinary run",
         QString::fromStdString(Cache()),
         "*/import/Attendance/Attendance.db",
         false,
         {},
         true,
         "Sql Error: the file could be opened for reading only"},
        {"a configuration change, the global folder's cache",
         global + "/Attendance/Attendance.db",
         "*/global/Attendance/Attendance.db",
         true,
         {"--district=77"},
         false,
         "Could not open the file for writing: Access is denied."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Import()).removeRecursively();
        QDir(global).removeRecursively();
        ASSERT_EQ(Start(RunArgs()).code, 0);
        if (c.global) {
            ASSERT_TRUE(QDir().mkpath(global + "/Attendance"));
            ASSERT_TRUE(QFile::copy(QString::fromStdString(Cache()), c.cache));
            QByteArray state = ReadFile(Import("SchoolConfig.xml"));
            const QByteArray empty = "<GlobalFolder GlobalFolderValue=\"\"/>";
            ASSERT_TRUE(state.contains(empty));
            state.replace(empty, "<GlobalFolder GlobalFolderValue=\"" + QFile::encodeName(global) + "/\"/>");
            QFile file(Import("SchoolConfig.xml"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(state);
        }
        const QMap<QString, QByteArray> before = FolderBytes(c.tablesWritten);
        const QStringList updateFiles = UpdateFiles();
        const QByteArray cacheBefore = ReadFile(c.cache);

        const Outcome failed = Start(RunArgs(c.extra), faultinject::failAt("open", c.pattern, 1, "EACCES"));
        EXPECT_EQ(failed.code, 1);
        const QString message = "Attendance: The attendance cache " + c.cache +
                                " could not be written, and was left as it is: " + c.reason;
        EXPECT_FALSE(failed.logs.filter(message).isEmpty()) << failed.logs.join('\n').toStdString();
        EXPECT_TRUE(failed.logs.filter("db not open").isEmpty()) << failed.logs.join('\n').toStdString();
        EXPECT_TRUE(failed.logs.filter("Failed while trying to remove RDU Files").isEmpty())
            << failed.logs.join('\n').toStdString();
        if (c.tablesWritten) {
            // The failed open's own line (a detail, in the log file) carries SQLite's reason.
            const QStringList logFiles = QDir(Import()).entryList({"*.log"}, QDir::Files);
            ASSERT_EQ(logFiles.size(), 1);
            const QStringList open = QString::fromLatin1(ReadFile(Import(logFiles[0])))
                                         .split("\r\n")
                                         .filter("Set Database: Sql Error: ");
            ASSERT_FALSE(open.isEmpty());
            for (const QString &line : open)
                EXPECT_FALSE(line.contains("Set Database: Sql Error:  (")) << line.toStdString();
        }
        EXPECT_TRUE(QString::fromLatin1(ReadFile(Import("Data ExtractorStatus.tmp"))).contains("\tFailed\t"));
        EXPECT_EQ(UpdateFiles(), updateFiles);
        ExpectSameFiles(before, c.tablesWritten);
        EXPECT_TRUE(ReadFile(c.cache) == cacheBefore) << "the cache that could not be opened changed";

        EXPECT_EQ(Start(RunArgs(c.extra)).code, 0);
    }
}

} // namespace
