// A change of the configuration in an import folder whose SchoolConfig.xml names a district's global
// folder: tvkbridge is started against the TVK sample database with a new key masking or another
// district. A change that fails part way must leave the global folder to the next run, and a change
// that cannot make, write or lock the global folder's cache must find out before it deletes anything.
// A change that fails at the reset of the state file removes nothing, one that fails later leaves
// every later run to change the configuration again, and the state file records the masking of the
// keys the global folder's cache may hold.
#include "samples/tvksampledatabase.h"
#include "support/configchangefixture.h"
#include "support/faultinject.h"
#include "support/sqliteholder.h"
#include "support/updatefilerows.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Outcome = testsupport::ProgramOutcome;
using OtherProgram = testsupport::SqliteHolder;
using testsupport::Sql;

const char *const kFalseRemedy = "remove all .rdu files";
const char *const kChangeFailed = "Error: Failed while trying to remove the files of the last export.";

QByteArray ReadFile(const QString &path) { return testsupport::ReadFileBytes(path); }

// A failed change is told as a critical line and then, at the run's end, as the run's error, with the
// same text, which starts with start; no other line holds it.
void ExpectTheChangeFailedCriticalThenError(const Outcome &failed, const QString &start) {
    const QStringList lines = failed.levelled.filter(start);
    ASSERT_EQ(lines.size(), 2) << failed.levelled.join('\n').toStdString();
    EXPECT_EQ(lines[0].section('\t', 0, 0).trimmed(), "Critical") << lines[0].toStdString();
    EXPECT_EQ(lines[1].section('\t', 0, 0).trimmed(), "Error") << lines[1].toStdString();
    EXPECT_TRUE(lines[0].section('\t', 1).startsWith(start)) << lines[0].toStdString();
    EXPECT_EQ(lines[1].section('\t', 1), lines[0].section('\t', 1));
}

const auto &kChanges = testsupport::kConfigurationChanges;

// The student keys of a cache's daily table.
std::set<std::string> DailyKeys(const QString &cache) {
    const std::vector<std::string> keys = Sql(cache.toStdString(), "SELECT DISTINCT stdkey FROM DAILY_ATT");
    return {keys.begin(), keys.end()};
}

class ConfigurationChange : public testsupport::ConfigurationChangeFixture {
protected:
    // Update files are named by the second of their run; older names let the next run follow at once.
    void AgeUpdateFiles() {
        for (const QString &name : UpdateFiles()) {
            if (!name.startsWith("Update 2000")) {
                ASSERT_TRUE(QDir(Import()).rename(
                    name, QString("Update 200001010000%1.RDU").arg(m_aged++, 2, 10, QChar('0'))));
            }
        }
    }
    // The rows of the update files in the import folder.
    std::set<std::string> UpdateRows() const {
        std::set<std::string> rows;
        for (const QString &name : UpdateFiles()) {
            const testsupport::UpdateFileRows file = testsupport::ReadUpdateFileRows(Import(name));
            EXPECT_TRUE(file.complete) << name.toStdString();
            rows.insert(file.rows.begin(), file.rows.end());
        }
        return rows;
    }

    // An import folder whose host has not taken its two update files yet, both written under the old
    // settings: the first run's, and one of absences entered since; with a global folder, as
    // FolderWithGlobalFolder makes it, else of a first run alone.
    // The sample database of today's school year.
    void WriteTodaysSampleDatabase() {
        const std::string database = m_dir.filePath("tvk.db").toStdString();
        QFile::remove(QString::fromStdString(database));
        WriteTvkSampleDatabase(database, TvkLayout::TopSpeed, TvkDate::Today());
    }
    // Students without an absence on the latest day of absences get one, entered today.
    void EnterAbsencesToday() {
        const std::string today = std::to_string(TvkDayNumber(TvkDate::Today()));
        int added = 0;
        Sql(m_dir.filePath("tvk.db").toStdString(),
            "INSERT INTO ATX SELECT Snum, (SELECT max(Date) FROM ATX), 'A', 'U', " + today +
                ", 0 FROM (SELECT DISTINCT Snum FROM ATX) WHERE Snum NOT IN (SELECT Snum FROM ATX"
                " WHERE Date = (SELECT max(Date) FROM ATX))",
            &added);
        ASSERT_GT(added, 0);
    }
    void FolderWithUntakenUpdateFiles(bool globalFolder) {
        WriteTodaysSampleDatabase();
        if (globalFolder) {
            FolderWithGlobalFolder(true);
        } else {
            QDir(Import()).removeRecursively();
            const Outcome first = Start(RunArgs());
            ASSERT_EQ(first.code, 0) << first.logs.join('\n').toStdString();
        }
        AgeUpdateFiles();
        EnterAbsencesToday();
        const Outcome second = Start(RunArgs());
        ASSERT_EQ(second.code, 0) << second.logs.join('\n').toStdString();
        AgeUpdateFiles();
        ASSERT_EQ(UpdateFiles().size(), 2);
        const testsupport::UpdateFileRows latest =
            testsupport::ReadUpdateFileRows(Import(UpdateFiles().last()));
        ASSERT_FALSE(latest.rows.empty()) << "the absences entered since the first run";
    }
    // The attendance rows of the update files in the import folder.
    std::set<std::string> AttendanceRows() const {
        std::set<std::string> rows;
        for (const std::string &row : UpdateRows())
            if (row.rfind("// Cached ", 0) == 0)
                rows.insert(row);
        return rows;
    }
    // The consumer of the global folder's cache took both its tables just now, or hours ago.
    void TakeGlobalTablesNow(int hoursAgo = 0) const {
        const std::string cache = GlobalCache().toStdString();
        const std::string now = QDateTime::currentDateTime()
                                    .addSecs(-3600 * hoursAgo)
                                    .toString("yyyy-MM-dd HH:mm:ss.zzz")
                                    .toStdString();
        Sql(cache, "CREATE TABLE IF NOT EXISTS UPDATECONFIG (ELEMENT, UPDATED)");
        Sql(cache, "DELETE FROM UPDATECONFIG");
        for (const char *table : {"DAILY_ATT", "PERIOD_ATT"})
            Sql(cache, std::string("INSERT INTO UPDATECONFIG VALUES ('") + table + "', '" + now + "')");
    }
    // The state file a change leaves until the global cache's tables are dropped: the global folder and
    // the masking of the earlier runs, none.
    // The reset state file, with the token of the latest send as kTokenShape: the first run of every
    // such folder marked its rows.
    QByteArray ResetStateFile() const {
        return "<SchoolConfig>\r\n" + GlobalEntry() +
               "\r\n<LastMaskStaff LastMaskStaffValue=\"\"/>\r\n"
               "<LastMaskStudents LastMaskStudentsValue=\"\"/>\r\n"
               "<LastSentAttendance LastSentAttendanceValue=\"" +
               QByteArray(kTokenShape) + "\"/>\r\n</SchoolConfig>\r\n";
    }
    // A state file with the token of its latest send as kTokenShape, which has its length.
    static std::string WithoutSentToken(const QByteArray &state) {
        return QString::fromLatin1(state)
            .replace(QRegularExpression("LastSentAttendanceValue=\"[0-9a-f]{32}\""),
                     QString("LastSentAttendanceValue=\"") + kTokenShape + "\"")
            .toStdString();
    }
    static constexpr const char *kTokenShape = "tttttttttttttttttttttttttttttttt";

    int m_aged = 0;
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
        // The drop's own line, then the change's failure, which holds the cache's error.
        ExpectTheChangeFailedCriticalThenError(failed, kChangeFailed);
        EXPECT_LT(
            failed.logs.indexOf(QRegularExpression("^Failed to Drop table: PERIOD_ATT: .*")),
            failed.logs.indexOf(QRegularExpression("^" + QRegularExpression::escape(kChangeFailed) + ".*")));
        EXPECT_EQ(failed.logs.filter(" could not be written, and was left as it is: ").size(), 2)
            << failed.logs.join('\n').toStdString();
        EXPECT_TRUE(failed.logs.filter(kFalseRemedy).isEmpty()) << failed.logs.join('\n').toStdString();
        EXPECT_TRUE(ReadFile(Import("SchoolConfig.xml")).contains(GlobalEntry()));

        ExpectTheChangeInTheGlobalFolder(change);
    }
}

// The change replaces the state file by the reset file (without a global folder: deletes it) before it
// removes anything else. A full disk, an I/O error or a kill at any step of that replacement, or a
// removal that fails, leaves the folder as it was, and the next run with the old settings goes on
// without a change. A kill once the reset file is in place leaves a state file that makes that run
// change the configuration again: it removes the update files itself and exports all their rows
// again. Either way no row of the update files the host has not taken yet is lost.
TEST_F(ConfigurationChange, AChangeThatFailsAtTheStateFileRemovesNothingOrLeavesAChange) {
    const std::string stateTemporary = "*/import/SchoolConfig.xml.tmp";
    // The system's reasons a failed step names, after the file it failed on.
    const QString full = "There is not enough space on the disk.";
    const QString io = "The request could not be performed because of an I/O device error.";
    struct Case {
        const char *failure;
        bool globalFolder;
        std::vector<std::string> fault;
        bool resetInPlace; // the reset file is in place, nothing else removed
        QString reason;    // of the failed step; "" for a kill and a removal, which tells none
    };
    const Case cases[] = {
        {"a full disk at the open", true, faultinject::failAt("open", stateTemporary, 1, "ENOSPC"), false,
         full},
        {"EIO at the open", true, faultinject::failAt("open", stateTemporary, 1, "EIO"), false, io},
        {"a kill at the open", true, faultinject::killAt("open", stateTemporary), false, ""},
        {"a full disk at the first byte", true, faultinject::fullDisk(stateTemporary, 0), false, full},
        {"a full disk within the file", true, faultinject::fullDisk(stateTemporary, 40), false, full},
        {"EIO at the write", true, faultinject::failAt("write", stateTemporary, 1, "EIO"), false, io},
        {"a kill at the write", true, faultinject::killAt("write", stateTemporary), false, ""},
        {"a full disk at the fsync", true, faultinject::failAt("fsync", stateTemporary, 1, "ENOSPC"), false,
         full},
        {"EIO at the fsync", true, faultinject::failAt("fsync", stateTemporary, 1, "EIO"), false, io},
        {"a kill at the fsync", true, faultinject::killAt("fsync", stateTemporary), false, ""},
        {"EIO at the close", true, faultinject::failAt("close", stateTemporary, 1, "EIO"), false, io},
        {"a full disk at the rename", true, faultinject::failAt("rename", stateTemporary, 1, "ENOSPC"), false,
         full},
        {"EIO at the rename", true, faultinject::failAt("rename", stateTemporary, 1, "EIO"), false, io},
        {"a kill at the rename", true, faultinject::killAt("rename", stateTemporary), false, ""},
        {"a kill right after the rename", true, faultinject::killAt("rename", stateTemporary, 1, true), true,
         ""},
        {"no global folder, EIO at the removal", false,
         faultinject::failAt("unlink", "*/import/SchoolConfig.xml", 1, "EIO"), false, ""},
        {"no global folder, EACCES at the removal", false,
         faultinject::failAt("unlink", "*/import/SchoolConfig.xml", 1, "EACCES"), false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure);
        FolderWithUntakenUpdateFiles(c.globalFolder);
        const QMap<QString, QByteArray> before = FolderBytes();
        const std::set<std::string> untaken = UpdateRows();
        ASSERT_FALSE(untaken.empty());

        const Outcome failed = Start(RunArgs({"--maskstu=Alt_Num"}), c.fault);
        const std::string log = failed.logs.join('\n').toStdString();
        EXPECT_TRUE(failed.killed || failed.code == 1) << "exit " << failed.code << "\n" << log;
        EXPECT_TRUE(failed.logs.filter(kFalseRemedy).isEmpty()) << log;
        if (!failed.killed)
            ExpectTheChangeFailedCriticalThenError(failed, kChangeFailed);
        if (!c.reason.isEmpty()) {
            // The step is told with the file it failed on and the system's reason.
            EXPECT_FALSE(failed.logs
                             .filter(QRegularExpression("/import/SchoolConfig\\.xml(\\.tmp)?: " +
                                                        QRegularExpression::escape(c.reason) + "( |$)"))
                             .isEmpty())
                << log;
        }
        if (c.resetInPlace) {
            EXPECT_EQ(UpdateFiles().size(), 2);
            EXPECT_EQ(WithoutSentToken(ReadFile(Import("SchoolConfig.xml"))), ResetStateFile().toStdString());
        } else {
            const QMap<QString, QByteArray> after = FolderBytes();
            EXPECT_EQ(after.keys().join(' ').toStdString(), before.keys().join(' ').toStdString());
            for (auto file = before.cbegin(); file != before.cend(); ++file)
                EXPECT_TRUE(after.value(file.key()) == file.value())
                    << file.key().toStdString() << " changed";
        }

        const Outcome old = Start(RunArgs());
        EXPECT_EQ(old.code, 0) << old.logs.join('\n').toStdString();
        EXPECT_TRUE(old.logs.contains(c.resetInPlace ? "Bridge Configuration Changed."
                                                     : "Bridge Configuration Did Not Change."));
        const std::set<std::string> rows = UpdateRows();
        for (const std::string &row : untaken)
            EXPECT_TRUE(rows.count(row)) << "lost: " << row;
    }
}

// The consumer took the global cache's tables just now, so a change keeps them unless the masking
// changed: then they hold the rows under the earlier runs' keys (the real student numbers). A masking
// change that fails between the reset file and the drops leaves the earlier masking recorded, so that
// the next run under the new masking drops them still, rather than add its rows beside them.
TEST_F(ConfigurationChange, AMaskingChangeThatFailsBeforeItsDropsLeavesThemToTheNextRun) {
    const QStringList masking = {"--maskstu=Alt_Num"};
    struct Case {
        const char *failure;
        std::vector<std::string> fault;
    };
    const Case cases[] = {
        {"a kill once the reset file is in place",
         faultinject::killAt("rename", "*/import/SchoolConfig.xml.tmp", 1, true)},
        // The look at the global cache opens it twice first: for writing, to tell a file it may not
        // write, and through SQLite.
        {"a kill at the change's open of the global cache",
         faultinject::killAt("open", "*/global/Attendance/Attendance.db", 3)},
        // The look's write takes the first journal.
        {"a drop that fails",
         faultinject::failAt("open", "*/global/Attendance/Attendance.db-journal", 2, "EACCES")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure);
        FolderWithGlobalFolder(true);
        TakeGlobalTablesNow();
        const std::set<std::string> oldKeys = DailyKeys(GlobalCache());
        ASSERT_FALSE(oldKeys.empty());
        ASSERT_TRUE(oldKeys.count("1001"));

        const Outcome failed = Start(RunArgs(masking), c.fault);
        EXPECT_TRUE(failed.killed || failed.code == 1) << "exit " << failed.code << "\n"
                                                       << failed.logs.join('\n').toStdString();
        EXPECT_EQ(WithoutSentToken(ReadFile(Import("SchoolConfig.xml"))), ResetStateFile().toStdString());
        EXPECT_EQ(DailyKeys(GlobalCache()), oldKeys) << "the failure came before the drops";

        const Outcome next = Start(RunArgs(masking));
        EXPECT_EQ(next.code, 0) << next.logs.join('\n').toStdString();
        const std::set<std::string> keys = DailyKeys(GlobalCache());
        EXPECT_FALSE(keys.empty());
        for (const std::string &key : keys)
            EXPECT_FALSE(oldKeys.count(key)) << "a row under the old key " << key;
    }
}

// Once the global cache's tables are dropped, the state file records the new masking, before the run
// writes rows under its keys there: a change that fails after that (here at a full disk once its rows
// are committed, when it saves the state file of its end, which is far larger than the reset file
// and the file of the new masking before it) leaves the next run under the old masking to drop those
// rows, however lately the consumer took the tables.
TEST_F(ConfigurationChange, AMaskingChangeThatFailsAfterItsDropsLeavesItsRowsToBeDropped) {
    FolderWithGlobalFolder(true);
    TakeGlobalTablesNow();
    const std::set<std::string> oldKeys = DailyKeys(GlobalCache());
    const Outcome failed =
        Start(RunArgs({"--maskstu=Alt_Num"}),
              faultinject::fullDisk("*/import/SchoolConfig.xml.tmp", 2 * ResetStateFile().size() + 100));
    EXPECT_EQ(failed.code, 1) << failed.logs.join('\n').toStdString();
    const std::set<std::string> maskedKeys = DailyKeys(GlobalCache());
    ASSERT_FALSE(maskedKeys.empty());
    for (const std::string &key : maskedKeys)
        ASSERT_FALSE(oldKeys.count(key)) << "the rows under the new keys are written";
    TakeGlobalTablesNow();

    const Outcome next = Start(RunArgs());
    EXPECT_EQ(next.code, 0) << next.logs.join('\n').toStdString();
    EXPECT_EQ(DailyKeys(GlobalCache()), oldKeys);
}

} // namespace

namespace {

// The global cache's consumer took its tables after their rows were last marked as sent, and absences
// were entered since. A change then keeps the tables, reads the new absences into them and marks them as
// sent in its update file. When a later change removes that file before the consumer took the tables
// again (the first change failed at its state file and is made again, or is corrected at once, or a
// change killed once it removed the update files is made again), the tables' rows marked since the take
// are in no update file: the change drops the tables, and every row is sent again.
TEST_F(ConfigurationChange, AChangeLeavesNoRowMarkedAsSentWhoseUpdateFileItRemoves) {
    const std::vector<std::string> none;
    struct Case {
        const char *name;
        std::vector<std::string> firstFault; // of the first change, --district=13
        QStringList killed;                  // a change killed after its removals; empty: none
        QStringList next;
    };
    const Case cases[] = {
        {"a change that failed at its state file, made again",
         faultinject::failAt("open", "*/import/SchoolConfig.xml.tmp", 2, "ENOSPC"),
         {},
         {"--district=13"}},
        {"a change that failed at its state file, then the old settings",
         faultinject::failAt("open", "*/import/SchoolConfig.xml.tmp", 2, "EIO"),
         {},
         {}},
        {"a change corrected at once", none, {}, {}},
        {"a change followed by another district", none, {}, {"--district=14"}},
        {"a change killed after its removals, then made again", none, {"--district=14"}, {"--district=14"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteTodaysSampleDatabase();
        FolderWithGlobalFolder(true);
        AgeUpdateFiles();
        TakeGlobalTablesNow();
        EnterAbsencesToday();
        const QStringList before = UpdateFiles();

        const Outcome first = Start(RunArgs({"--district=13"}), c.firstFault);
        EXPECT_EQ(first.code, c.firstFault.empty() ? 0 : 1) << first.logs.join('\n').toStdString();
        AgeUpdateFiles();
        std::set<std::string> sent;
        for (const QString &name : UpdateFiles()) {
            if (before.contains(name))
                continue;
            const testsupport::UpdateFileRows file = testsupport::ReadUpdateFileRows(Import(name));
            for (const std::string &row : file.rows)
                if (row.rfind("// Cached ", 0) == 0)
                    sent.insert(row);
        }
        ASSERT_FALSE(sent.empty()) << "the absences entered since the take";

        if (!c.killed.isEmpty()) {
            // The look at the global cache opens it twice; the third open is the one for the drops.
            const Outcome killed =
                Start(RunArgs(c.killed), faultinject::killAt("open", "*/global/Attendance/Attendance.db", 3));
            EXPECT_TRUE(killed.killed) << killed.logs.join('\n').toStdString();
            EXPECT_TRUE(UpdateFiles().isEmpty());
        }
        const Outcome next = Start(RunArgs(c.next));
        EXPECT_EQ(next.code, 0) << next.logs.join('\n').toStdString();
        EXPECT_TRUE(next.logs.contains("Bridge Configuration Changed."));
        const std::set<std::string> rows = AttendanceRows();
        for (const std::string &row : sent)
            EXPECT_TRUE(rows.count(row)) << "lost: " << row;
    }
}

// The district's consumer of the global folder's cache as the bridge's peer is: it reads and deletes
// the update files as they come, and takes the cache's daily table whole. What it holds of each daily
// record, by student, date and time frame.
class DailyConsumer {
public:
    void ReadAndDeleteUpdateFiles(const QString &folder) {
        for (const QString &name : QDir(folder).entryList({"*.RDU"}, QDir::Files, QDir::Name)) {
            const testsupport::UpdateFileRows file = testsupport::ReadUpdateFileRows(folder + "/" + name);
            EXPECT_TRUE(file.complete) << name.toStdString();
            for (const std::string &row : file.rows) {
                if (row.rfind("// Cached Daily Attendance|", 0) != 0)
                    continue;
                const QStringList fields = QString::fromStdString(row).section('|', 2).split('\t');
                ASSERT_GE(fields.size(), 4) << row;
                m_codes[Key(fields[0], fields[1], fields[2])] = fields[3];
            }
            ASSERT_TRUE(QFile::remove(folder + "/" + name));
        }
    }
    void Take(const QString &cache) {
        m_codes.clear();
        for (const std::string &row :
             Sql(cache.toStdString(), "SELECT stdkey || '|' || strftime('%m/%d/%Y', attdate) || '|' || "
                                      "timeframe || '|' || ifnull(newcode, '') FROM DAILY_ATT")) {
            const QStringList fields = QString::fromStdString(row).split('|');
            m_codes[Key(fields[0], fields[1], fields[2])] = fields[3];
        }
    }
    // Every record of the cache, as the source now tells it, is held with its code.
    void ExpectToHoldWhatTheCacheHolds(const QString &cache) const {
        int compared = 0;
        for (const std::string &row :
             Sql(cache.toStdString(), "SELECT stdkey || '|' || strftime('%m/%d/%Y', attdate) || '|' || "
                                      "timeframe || '|' || newcode FROM DAILY_ATT WHERE newcode <> ''")) {
            const QStringList fields = QString::fromStdString(row).split('|');
            const QString key = Key(fields[0], fields[1], fields[2]);
            EXPECT_EQ(m_codes.value(key).toStdString(), fields[3].toStdString()) << key.toStdString();
            ++compared;
        }
        EXPECT_GT(compared, 0);
    }

private:
    static QString Key(const QString &student, const QString &date, const QString &frame) {
        return student + " " + date + " " + frame;
    }
    QMap<QString, QString> m_codes;
};

// A change keeps a global table its consumer took lately only while the consumer holds exactly its
// rows: a plain or an --att run that sent a row after the table's last marks (here a code changed
// and then set back) makes the change drop the tables and send every row again, also when a change
// killed after its removals came between; a take 13 hours old keeps nothing either. Either way the
// consumer ends up holding what the source holds.
TEST_F(ConfigurationChange, AChangeKeepsATakenGlobalTableOnlyWhileItsConsumerHoldsExactlyItsRows) {
    struct Case {
        const char *name;
        int hoursAgo;       // of the take
        bool sent;          // a code changed, sent by a run without a change, then set back
        QStringList sentBy; // that run's extra arguments
        bool killedChange;  // a change killed once it removed the import folder's cache came first
        bool kept;
    };
    const Case cases[] = {
        {"nothing sent since the take", 0, false, {}, false, true},
        {"taken 13 hours ago", 13, false, {}, false, false},
        {"a plain run sent a code that was set back", 0, true, {}, false, false},
        {"an --att run sent a code that was set back", 0, true, {"--att"}, false, false},
        {"a plain run sent a code, then a change was killed", 0, true, {}, true, false},
    };
    const std::string tvk = m_dir.filePath("tvk.db").toStdString();
    const std::string today = std::to_string(TvkDayNumber(TvkDate::Today()));
    const std::string row = "rowid = (SELECT min(rowid) FROM ATX WHERE Date = (SELECT max(Date) FROM ATX))";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteTodaysSampleDatabase();
        FolderWithGlobalFolder(false);
        const Outcome into = Start(RunArgs({"--district=13"}));
        ASSERT_EQ(into.code, 0) << into.logs.join('\n').toStdString();
        DailyConsumer consumer;
        consumer.ReadAndDeleteUpdateFiles(Import());
        // The change's marks an hour before the take, which is later than them by more than a
        // consumer's clock may be off.
        const std::string anHourAgo =
            QDateTime::currentDateTimeUtc().addSecs(-3600).toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString() +
            "Z";
        Sql(GlobalCache().toStdString(), "UPDATE BRIDGECONFIG SET CREATED = '" + anHourAgo +
                                             "', MARKED = CASE WHEN MARKED IS NULL THEN NULL ELSE '" +
                                             anHourAgo + "' END");
        consumer.Take(GlobalCache());
        TakeGlobalTablesNow(c.hoursAgo);

        if (c.sent) {
            const std::string code = Sql(tvk, "SELECT Code FROM ATX WHERE " + row).at(0);
            Sql(tvk, "UPDATE ATX SET Code = CASE Code WHEN 'E' THEN 'A' ELSE 'E' END, cng_Date = " + today +
                         " WHERE " + row);
            const Outcome plain = Start(RunArgs(QStringList{"--district=13"} + c.sentBy));
            ASSERT_EQ(plain.code, 0) << plain.logs.join('\n').toStdString();
            ASSERT_TRUE(plain.logs.contains("Bridge Configuration Did Not Change."));
            consumer.ReadAndDeleteUpdateFiles(Import());
            Sql(tvk, "UPDATE ATX SET Code = '" + code + "', cng_Date = " + today + " WHERE " + row);
        }
        if (c.killedChange) {
            // The look at the global cache opens it twice; the third open, for the drops, comes once the
            // import folder's cache is gone.
            const Outcome killed = Start(RunArgs({"--district=14"}),
                                         faultinject::killAt("open", "*/global/Attendance/Attendance.db", 3));
            EXPECT_TRUE(killed.killed) << killed.logs.join('\n').toStdString();
        }
        const Outcome change = Start(RunArgs({"--district=14"}));
        EXPECT_EQ(change.code, 0) << change.logs.join('\n').toStdString();
        EXPECT_TRUE(change.logs.contains("Bridge Configuration Changed."));
        EXPECT_EQ(change.logs.filter("of the global cache is made anew: ").isEmpty(), c.kept)
            << change.logs.join('\n').toStdString();
        if (c.sent) {
            EXPECT_FALSE(change.logs.filter(" sent is not the table's last marks").isEmpty())
                << change.logs.join('\n').toStdString();
        }
        consumer.ReadAndDeleteUpdateFiles(Import());
        consumer.ExpectToHoldWhatTheCacheHolds(GlobalCache());
    }
}

// The consumer's take and the table's marks are compared as instants, in every zone the program runs
// in: a take in UTC ("Z") is read as UTC, a take recorded later than the program's clock keeps
// nothing, and neither does one less than 5 minutes after the marks, as a consumer whose clock runs
// a few minutes ahead records a take made before them.
TEST_F(ConfigurationChange, ATakeIsComparedAsAnInstantInEveryZone) {
    struct Case {
        const char *name;
        qint64 takeAfterMarksSecs; // the take's UTC time, after the marks an hour ago
        bool withZ;                // else the same UTC wall-clock time without its "Z"
        bool kept;
    };
    const Case cases[] = {
        {"in UTC with its Z, 10 minutes after the marks", 600, true, true},
        {"a day ahead", 3600 + 24 * 3600, true, false},
        {"3 minutes after the marks", 180, true, false},
        {"in UTC without its Z", 600, false, false},
    };
    for (const char *zone : {"UTC", "America/New_York", "Australia/Lord_Howe"}) {
        const std::vector<std::string> environment = {std::string("TZ=") + zone};
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zone) + ", " + c.name);
            if (!c.withZ && std::string(zone) == "UTC")
                continue;
            FolderWithGlobalFolder(false);
            const Outcome into = Start(RunArgs({"--district=13"}), environment);
            ASSERT_EQ(into.code, 0) << into.logs.join('\n').toStdString();
            const QDateTime marks = QDateTime::currentDateTimeUtc().addSecs(-3600);
            const std::string format = "yyyy-MM-dd HH:mm:ss.zzz";
            Sql(GlobalCache().toStdString(), "UPDATE BRIDGECONFIG SET CREATED = '" +
                                                 marks.toString(format.c_str()).toStdString() +
                                                 "Z', MARKED = CASE WHEN MARKED IS NULL THEN NULL ELSE '" +
                                                 marks.toString(format.c_str()).toStdString() + "Z' END");
            const std::string take =
                marks.addSecs(c.takeAfterMarksSecs).toString(format.c_str()).toStdString() +
                (c.withZ ? "Z" : "");
            Sql(GlobalCache().toStdString(), "CREATE TABLE UPDATECONFIG (ELEMENT, UPDATED)");
            Sql(GlobalCache().toStdString(), "INSERT INTO UPDATECONFIG VALUES ('DAILY_ATT', '" + take +
                                                 "'), ('PERIOD_ATT', '" + take + "')");
            const Outcome change = Start(RunArgs({"--district=14"}), environment);
            EXPECT_EQ(change.code, 0) << change.logs.join('\n').toStdString();
            EXPECT_EQ(change.logs.filter("of the global cache is made anew: ").isEmpty(), c.kept)
                << change.logs.join('\n').toStdString();
        }
    }
}

// The student keys of a cache's daily table; none when it has no daily table.
std::set<std::string> DailyKeysIfAny(const QString &cache) {
    try {
        return DailyKeys(cache);
    } catch (const std::runtime_error &) {
        return {};
    }
}

// A change fills the district's global folder with rows under the real student numbers; the setting is
// then cleared or pointed at another folder, a student masking change is made without reaching the
// district's folder, and that folder is named again. The next plain run empties its cache of the real
// keys, as a masking change would, while its own rows go to the import folder's cache; and a later
// change there under the masking, the consumer having taken the cache lately, keeps no old key
// either, with or without that plain run before it.
TEST_F(ConfigurationChange, NoGlobalCacheTheSchoolNamesKeepsTheKeysOfAnotherMasking) {
    const QStringList masked = {"--maskstu=Alt_Num"};
    const QString other = Folder() + "/other";
    struct Case {
        const char *name;
        QString meanwhile; // the folder named while the masking changes; empty: none
        bool plainRunFirst;
    };
    const Case cases[] = {
        {"the setting cleared, then a plain run", "", true},
        {"another folder named, then a plain run", other, true},
        {"the setting cleared, then the change at once", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(other).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(other));
        FolderWithGlobalFolder(false);
        const Outcome filled = Start(RunArgs({"--maskstaff=Alt_Num"}));
        ASSERT_EQ(filled.code, 0) << filled.logs.join('\n').toStdString();
        const std::set<std::string> realKeys = DailyKeys(GlobalCache());
        ASSERT_TRUE(realKeys.count("1001"));

        auto nameInState = [&](const QByteArray &from, const QByteArray &to) {
            QByteArray state = ReadFile(Import("SchoolConfig.xml"));
            ASSERT_TRUE(state.contains(from)) << state.toStdString();
            state.replace(from, to);
            QFile file(Import("SchoolConfig.xml"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(state);
        };
        const QByteArray meanwhile =
            "<GlobalFolder GlobalFolderValue=\"" +
            (c.meanwhile.isEmpty() ? QByteArray() : QFile::encodeName(c.meanwhile) + "/") + "\"/>";
        nameInState(GlobalEntry(), meanwhile);
        const Outcome elsewhere = Start(RunArgs(masked));
        ASSERT_EQ(elsewhere.code, 0) << elsewhere.logs.join('\n').toStdString();
        ASSERT_EQ(DailyKeys(GlobalCache()), realKeys) << "the change did not reach the global folder";
        nameInState(meanwhile, GlobalEntry());

        if (c.plainRunFirst) {
            const Outcome plain = Start(RunArgs(masked));
            EXPECT_EQ(plain.code, 0) << plain.logs.join('\n').toStdString();
            EXPECT_TRUE(plain.logs.contains("Bridge Configuration Did Not Change."));
            for (const std::string &key : DailyKeysIfAny(GlobalCache()))
                EXPECT_FALSE(realKeys.count(key)) << "a row under the real key " << key;
            EXPECT_GT(testsupport::DailyRows(Import("Attendance/Attendance.db")), 0);
        }
        TakeGlobalTablesNow();
        const Outcome change = Start(RunArgs(masked + QStringList{"--district=13"}));
        EXPECT_EQ(change.code, 0) << change.logs.join('\n').toStdString();
        EXPECT_TRUE(change.logs.contains("Bridge Configuration Changed."));
        const std::set<std::string> keys = DailyKeysIfAny(GlobalCache());
        EXPECT_FALSE(keys.empty());
        for (const std::string &key : keys)
            EXPECT_FALSE(realKeys.count(key)) << "a row under the real key " << key;
    }
}

} // namespace
