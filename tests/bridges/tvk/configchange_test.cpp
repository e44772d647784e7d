// A change of the configuration in an import folder whose SchoolConfig.xml names a district's global
// folder: tvkbridge is started against the TVK sample database with a new key masking or another
// district. A change that fails part way must leave the global folder to the next run, and a change
// that cannot make, write or lock the global folder's cache must find out before it deletes anything.
#include "samples/tvksampledatabase.h"

#include "support/faultinject.h"
#include "support/programlauncher.h"
#include "support/programoutcome.h"
#include "support/samplerun.h"
#include "support/sqlitefile.h"
#include "support/sqliteholder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::Sql;
using Outcome = testsupport::ProgramOutcome;
using OtherProgram = testsupport::SqliteHolder;

const char *const kDsn = "TVKCHANGE";
const char *const kFalseRemedy = "remove all .rdu files";

QByteArray ReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows of a cache's daily table; -1 when it cannot be read.
int DailyRows(const QString &cache) {
    try {
        return std::stoi(Sql(cache.toStdString(), "SELECT count(*) FROM DAILY_ATT").at(0));
    } catch (const std::exception &) {
        return -1;
    }
}

// The two changes of the configuration every case is tried in.
const QStringList kChanges[] = {{"--maskstu=Alt_Num"}, {"--district=13"}};

class ConfigurationChange : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(
            testsupport::WriteSampleSource(m_dir.path(), kDsn, m_dir.filePath("tvk.db").toStdString()));
    }

    QString Import(const QString &name = "") const { return m_dir.filePath("import") + "/" + name; }
    QString Global() const { return m_dir.filePath("global"); }
    QString GlobalCache() const { return Global() + "/Attendance/Attendance.db"; }
    QByteArray GlobalEntry() const {
        return "<GlobalFolder GlobalFolderValue=\"" + QFile::encodeName(Global()) + "/\"/>";
    }

    QStringList RunArgs(const QStringList &extra = {}) const {
        return testsupport::SampleRunArguments(Import(), kDsn) + extra;
    }
    Outcome Start(const QStringList &args, const std::vector<std::string> &environment = {}) {
        testsupport::ProgramLauncher launcher(m_dir.path());
        return testsupport::ReadOutcome(launcher, launcher.Run(args, environment));
    }

    // A first run, then its SchoolConfig.xml made to name the global folder, which exists; with
    // globalCache, that folder holds a copy of the first run's cache.
    void FolderWithGlobalFolder(bool globalCache) {
        QDir(Import()).removeRecursively();
        QDir(Global()).removeRecursively();
        const Outcome first = Start(RunArgs());
        ASSERT_EQ(first.code, 0) << first.logs.join('\n').toStdString();
        ASSERT_TRUE(QDir().mkpath(Global()));
        if (globalCache) {
            ASSERT_TRUE(QDir().mkpath(Global() + "/Attendance"));
            ASSERT_TRUE(QFile::copy(Import("Attendance/Attendance.db"), GlobalCache()));
        }
        QByteArray state = ReadFile(Import("SchoolConfig.xml"));
        const QByteArray empty = "<GlobalFolder GlobalFolderValue=\"\"/>";
        ASSERT_TRUE(state.contains(empty));
        state.replace(empty, GlobalEntry());
        QFile file(Import("SchoolConfig.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(state);
    }

    QStringList UpdateFiles() const { return QDir(Import()).entryList({"*.RDU"}, QDir::Files); }

    // Every file below the import folder with its bytes, but the status files and the log, which
    // each run rewrites.
    QMap<QString, QByteArray> FolderBytes() const {
        QMap<QString, QByteArray> files;
        for (QDirIterator it(Import(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            if (!path.endsWith(".tmp") && !path.endsWith(".log"))
                files[QDir(Import()).relativeFilePath(path)] = ReadFile(path);
        }
        return files;
    }

    // The next ordinary run repeats the change in the global folder: it writes the folder into the
    // state file and keeps its attendance in the global folder's cache, none in the import folder.
    void ExpectTheChangeInTheGlobalFolder(const QStringList &change) {
        const Outcome next = Start(RunArgs(change));
        EXPECT_EQ(next.code, 0) << next.logs.join('\n').toStdString();
        EXPECT_TRUE(next.logs.contains("Bridge Configuration Changed."));
        EXPECT_TRUE(ReadFile(Import("SchoolConfig.xml")).contains(GlobalEntry()))
            << ReadFile(Import("SchoolConfig.xml")).toStdString();
        EXPECT_TRUE(next.logs.contains("Attendance: Cache file: " + GlobalCache()))
            << next.logs.join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(Import("Attendance/Attendance.db")));
        ASSERT_TRUE(QFile::exists(GlobalCache()));
        EXPECT_GT(DailyRows(GlobalCache()), 0);
    }

    QTemporaryDir m_dir;
};

// Each failure comes after the change has deleted the update files: the change fails (or is
// killed), and the state file it leaves still names the global folder.
TEST_F(ConfigurationChange, AChangeThatFailsPartWayLeavesTheGlobalFolderToTheNextRun) {
    struct Case {
        const char *failure;
        std::vector<std::string> fault;
    };
    const Case cases[] = {
        // The attendance windows are read ahead on a thread of their own, only after the tables.
        {"a source read that fails after the deletions",
         faultinject::failRead("fetch", "ATX", 1, faultinject::ReadThread::Other)},
        {"a kill while a table file is written",
         faultinject::killAt("write", "*/import/Students.rxf.tmp", 1, true)},
        {"a kill before TVK.RDE is put in place", faultinject::killAt("rename", "*/import/TVK.RDE.tmp")},
        {"a kill while the update file is written",
         faultinject::killAt("write", "*/Update *.RDU.tmp", 1, true)},
        {"a full disk at the update file", faultinject::fullDisk("*/Update *.RDU.tmp", 0)},
    };
    for (const QStringList &change : kChanges) {
        for (const Case &c : cases) {
            SCOPED_TRACE(change.join(' ').toStdString() + ", " + c.failure);
            FolderWithGlobalFolder(true);
            ASSERT_EQ(UpdateFiles().size(), 1);

            const Outcome failed = Start(RunArgs(change), c.fault);
            EXPECT_TRUE(failed.killed || failed.code == 1) << "exit " << failed.code << "\n"
                                                           << failed.logs.join('\n').toStdString();
            EXPECT_TRUE(UpdateFiles().isEmpty()) << "the change failed before it deleted anything";
            EXPECT_TRUE(ReadFile(Import("SchoolConfig.xml")).contains(GlobalEntry()))
                << ReadFile(Import("SchoolConfig.xml")).toStdString();

            ExpectTheChangeInTheGlobalFolder(change);
        }
    }
}

// The global folder's cache is held by another program past the busy timeout (whose waits take no
// time here), or cannot be made or written: the change fails with the cache's error before it deletes
// anything, and says nothing of removing update files by hand. Once the cause is gone, the change goes
// through in the global folder.
TEST_F(ConfigurationChange, AChangeThatCannotUseTheGlobalCacheDeletesNothing) {
    const QString locked =
        "Attendance: The attendance cache " + GlobalCache() + " is locked by another program: ";
    const QString unwritable = "Attendance: The attendance cache " + GlobalCache() +
                               " could not be written, and was left as it is: ";
    struct Case {
        const char *name;
        bool globalCache;
        std::unique_ptr<OtherProgram> (*holder)(const std::string &cache);
        std::vector<std::string> fault;
        QString told;
    };
    auto reader = [](const std::string &cache) {
        return std::make_unique<OtherProgram>(cache, OtherProgram::kReader);
    };
    auto writer = [](const std::string &cache) {
        return std::make_unique<OtherProgram>(cache, OtherProgram::kPendingWriter);
    };
    const Case cases[] = {
        {"another program reads the global cache", true, reader, faultinject::noSleep(),
         locked + "Sql Error: database is locked"},
        {"another program writes the global cache", true, writer, faultinject::noSleep(),
         locked + "Sql Error: database is locked"},
        {"the global folder may not be written, and has no cache", false, nullptr,
         faultinject::failAt("mkdir", "*/global/Attendance*", 1, "EACCES"),
         unwritable + "Could not create folder ( 5 ): " + Global() + "/Attendance/: Access is denied."},
        {"the global cache's folder may not be written", true, nullptr,
         faultinject::failAt("open", "*/global/Attendance/Attendance.db-journal", 1, "EACCES"),
         unwritable + "Sql Error: attempt to write a readonly database"},
    };
    for (const QStringList &change : kChanges) {
        for (const Case &c : cases) {
            SCOPED_TRACE(change.join(' ').toStdString() + ", " + c.name);
            FolderWithGlobalFolder(c.globalCache);
            const QMap<QString, QByteArray> before = FolderBytes();
            ASSERT_TRUE(before.contains("SchoolConfig.xml") && before.contains("Attendance/Attendance.db"));
            ASSERT_EQ(UpdateFiles().size(), 1);
            const bool hadGlobalCache = QFile::exists(GlobalCache());
            const QByteArray globalBefore = ReadFile(GlobalCache());

            Outcome failed;
            {
                std::unique_ptr<OtherProgram> other =
                    c.holder ? c.holder(GlobalCache().toStdString()) : nullptr;
                failed = Start(RunArgs(change), c.fault);
            }
            EXPECT_EQ(failed.code, 1);
            EXPECT_FALSE(failed.logs.filter(c.told).isEmpty()) << failed.logs.join('\n').toStdString();
            EXPECT_TRUE(failed.logs.filter(kFalseRemedy).isEmpty()) << failed.logs.join('\n').toStdString();
            const QMap<QString, QByteArray> after = FolderBytes();
            EXPECT_EQ(after.keys(), before.keys());
            for (auto file = before.cbegin(); file != before.cend(); ++file)
                EXPECT_TRUE(after.value(file.key()) == file.value())
                    << file.key().toStdString() << " changed";
            // The look at the global cache wrote nothing that stayed.
            EXPECT_EQ(QFile::exists(GlobalCache()), hadGlobalCache);
            EXPECT_TRUE(ReadFile(GlobalCache()) == globalBefore) << "the global cache changed";

            ExpectTheChangeInTheGlobalFolder(change);
        }
    }
}

// A cache table that cannot be dropped (here the second write of the global cache, the drop after the
// look, finds no place for its journal) would keep the old settings' rows marked as sent under their
// old keys: the change fails, with the drop's line, and the next run makes it.
TEST_F(ConfigurationChange, ADropThatFailsFailsTheChange) {
    for (const QStringList &change : kChanges) {
        SCOPED_TRACE(change.join(' ').toStdString());
        FolderWithGlobalFolder(true);
        const Outcome failed =
            Start(RunArgs(change),
                  faultinject::failAt("open", "*/global/Attendance/Attendance.db-journal", 2, "EACCES"));
        EXPECT_EQ(failed.code, 1) << failed.logs.join('\n').toStdString();
        EXPECT_FALSE(failed.logs.filter("Failed to Drop table: PERIOD_ATT: ").isEmpty())
            << failed.logs.join('\n').toStdString();
        EXPECT_FALSE(failed.logs.filter("Error: Failed while trying to remove the files of the last export.")
                         .isEmpty())
            << failed.logs.join('\n').toStdString();
        EXPECT_TRUE(failed.logs.filter(kFalseRemedy).isEmpty()) << failed.logs.join('\n').toStdString();
        EXPECT_TRUE(ReadFile(Import("SchoolConfig.xml")).contains(GlobalEntry()));

        ExpectTheChangeInTheGlobalFolder(change);
    }
}

} // namespace
