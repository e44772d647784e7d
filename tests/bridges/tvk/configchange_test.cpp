// A change of the configuration in an import folder whose SchoolConfig.xml names a district's global
// folder: tvkbridge is started against the TVK sample database with a new key masking or another
// district. A change that fails part way must leave the global folder to the next run, and a change
// that cannot make, write or lock the global folder's cache must find out before it deletes anything.
#include "support/configchangefixture.h"
#include "support/faultinject.h"
#include "support/sqliteholder.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Outcome = testsupport::ProgramOutcome;
using OtherProgram = testsupport::SqliteHolder;

const char *const kFalseRemedy = "remove all .rdu files";

QByteArray ReadFile(const QString &path) { return testsupport::ReadFileBytes(path); }

const auto &kChanges = testsupport::kConfigurationChanges;

class ConfigurationChange : public testsupport::ConfigurationChangeFixture {};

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
