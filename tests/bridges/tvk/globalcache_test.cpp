// The global folder of a configuration change, as tvkbridge meets it over the TVK sample: the look at
// its cache before the change deletes anything finds what the change would fail at, a damaged cache
// that could not be set aside included, and names the system's reason; a global folder reached through
// a link is the folder it leads to; and a value that names no folder the run can use is told to the
// host while the change keeps its cache in the import folder.
#include "support/configchangefixture.h"
#include "support/faultinject.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Outcome = testsupport::ProgramOutcome;
using testsupport::ReadFileBytes;

const QStringList kChange = testsupport::kConfigurationChanges[0];

class GlobalFolderChange : public testsupport::ConfigurationChangeFixture {
protected:
    // SQLite finds the global cache not a database: its header is overwritten.
    void DamageGlobalCache() {
        QFile file(GlobalCache());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(100, '\xA5'));
    }

    QStringList Lines(const QStringList &lines, const QString &start, const QString &end) const {
        QStringList found;
        for (const QString &line : lines)
            if (line.startsWith(start) && line.endsWith(end))
                found << line;
        return found;
    }
};

// A global folder whose cache the change could not use fails the change before it deletes anything,
// with the system's reason (the run's user may not write there: the calls are denied as a folder or
// file of another user denies them). A damaged cache is set aside by the change, which renames it in
// its folder and makes a new one there: where the folder takes no new name, the change fails at the
// look, not once everything is gone. Once the cause is gone, the change goes through in the global
// folder, setting a damaged cache aside.
TEST_F(GlobalFolderChange, TheLookBeforeAChangeFindsWhatTheGlobalCacheWillNeed) {
    const QString unwritable = "Attendance: The attendance cache " + GlobalCache() +
                               " could not be written, and was left as it is: ";
    const QString noNewName = "), and its folder takes no new name to set it aside under: Access is denied.";
    const QString denied = "Access is denied.";
    struct Case {
        const char *name;
        bool globalCache;
        bool damaged;
        std::vector<std::string> fault;
        QString start, end; // of the error line
    };
    const Case cases[] = {
        {"a damaged cache in a folder that renames nothing", true, true,
         faultinject::failAt("rename", "*/global/Attendance/*", 1, "EACCES"), unwritable + "It is damaged (",
         noNewName},
        {"a damaged cache in a folder that takes no new file", true, true,
         faultinject::failAt("open", "*/global/Attendance/Attendance.db.*", 1, "EACCES"),
         unwritable + "It is damaged (", noNewName},
        {"no cache in a folder that takes no new file", false, false,
         faultinject::failAt("open", "*/global/Attendance/Attendance.db", 1, "EACCES"),
         unwritable + "Could not make the file: ", denied},
        {"a cache that opens only for reading", true, false,
         faultinject::failAt("open", "*/global/Attendance/Attendance.db", 1, "EACCES"),
         unwritable + "Could not open the file for writing: ", denied},
        {"a damaged cache that opens only for reading", true, true,
         faultinject::failAt("open", "*/global/Attendance/Attendance.db", 1, "EACCES"),
         unwritable + "Could not open the file for writing: ", denied},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FolderWithGlobalFolder(c.globalCache);
        ASSERT_TRUE(QDir().mkpath(Global() + "/Attendance"));
        if (c.damaged)
            DamageGlobalCache();
        const QMap<QString, QByteArray> before = FolderBytes();
        const QMap<QString, QByteArray> globalBefore = FolderBytes(Global());
        ASSERT_EQ(UpdateFiles().size(), 1);

        const Outcome failed = Start(RunArgs(kChange), c.fault);
        EXPECT_EQ(failed.code, 1);
        EXPECT_FALSE(Lines(failed.logs, c.start, c.end).isEmpty()) << failed.logs.join('\n').toStdString();
        EXPECT_TRUE(FolderBytes() == before) << "the import folder changed";
        EXPECT_TRUE(FolderBytes(Global()) == globalBefore) << "the global folder changed";

        const Outcome next = ExpectTheChangeInTheGlobalFolder(kChange);
        const QStringList setAside =
            next.out.filter(QRegularExpression("^warning\tattendance\tThe attendance cache .* was damaged"));
        EXPECT_EQ(setAside.size(), c.damaged ? 1 : 0) << next.out.join('\n').toStdString();
        EXPECT_EQ(QDir(Global() + "/Attendance").entryList({"Attendance.db.*.corrupt"}, QDir::Files).size(),
                  c.damaged ? 1 : 0);
    }
}

// GlobalFolderValue naming a link to the district's folder (as a share is often reached): the change
// keeps its cache in the folder the link leads to, under that folder's path, and the state file keeps
// the value as it was.
TEST_F(GlobalFolderChange, AGlobalFolderReachedThroughALinkIsTheFolderItLeadsTo) {
    struct Case {
        const char *name;
        QString link;   // the name the value gives, a link to the global folder
        QString target; // what the link holds
    };
    const Case cases[] = {
        {"a link", Folder() + "/district", Global()},
        {"a relative link", Folder() + "/district", "global"},
        {"a link to a link", Folder() + "/district", Folder() + "/district-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : {Folder() + "/district", Folder() + "/district-2"})
            QFile::remove(name);
        ASSERT_TRUE(QFile::link(Global(), Folder() + "/district-2"));
        ASSERT_TRUE(QFile::link(c.target, c.link));
        FolderWithGlobalFolder(false, QFile::encodeName(c.link) + "/");

        const Outcome next = ExpectTheChangeInTheGlobalFolder(kChange);
        EXPECT_TRUE(next.out.filter(QRegularExpression("^warning\t")).isEmpty())
            << next.out.join('\n').toStdString();
        EXPECT_TRUE(QFileInfo(Global() + "/Attendance").isDir());
    }
}

// A value that names no folder the run can use is told to the host with a warning that names the value
// and why; the change goes on with its cache in the import folder, and the state file keeps the value,
// so that the next change tries it again. A masking change is refused instead. A folder the value
// leads to whose name has letters that Windows-1252 lacks is named whole in the log, which is UTF-8,
// and not at all in the host's line: its Windows-1252 form ("?????") is another folder.
TEST_F(GlobalFolderChange, AGlobalFolderThatNamesNoFolderIsTold) {
    struct Case {
        const char *name;
        QByteArray value;
        QString reason;
        QString logged; // the reason in the log, where it is not the host's
    };
    const QByteArray folder = QFile::encodeName(Folder());
    const QString lacks =
        " whose name has letters that Windows-1252 lacks, which no path of this program can hold.";
    // The log's lines as the outcome reads them, each byte a character.
    const QString cyrillic = QString::fromLatin1(folder + "/школа");
    const Case cases[] = {
        {"a relative path", "global/", "It is not an absolute path.", ""},
        {"a plain file", folder + "/plain.txt", "It is not a folder.", ""},
        {"a missing folder", folder + "/missing/", "The system cannot find the file specified.", ""},
        {"a link that leads nowhere", folder + "/dangling/", "The system cannot find the file specified.",
         ""},
        {"a link to a folder named in Cyrillic", folder + "/district/", "It leads to a folder" + lacks,
         "It leads to " + cyrillic + "," + lacks},
    };
    QFile plain(Folder() + "/plain.txt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QFile::link(Folder() + "/missing", Folder() + "/dangling"));
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(folder + "/школа")));
    ASSERT_TRUE(QDir().mkpath(Folder() + "/?????"));
    ASSERT_TRUE(QFile::link(QString::fromUtf8(folder + "/школа"), Folder() + "/district"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FolderWithGlobalFolder(false, c.value);
        // A masking change would leave the rows of the old keys in the cache that it cannot reach: it
        // is refused before anything changes.
        const QMap<QString, QByteArray> before = FolderBytes();
        const Outcome masking = Start(RunArgs(kChange));
        EXPECT_EQ(masking.code, 1) << masking.logs.join('\n').toStdString();
        const QString refusal =
            "The global folder of the attendance cache, GlobalFolderValue in SchoolConfig.xml, names no folder this run can use, and its cache may hold attendance under the key masking (--maskstu, --maskstaff) that this run changes, which only a change that reaches it can drop; so this run changed nothing: " +
            QString::fromLatin1(c.value) + ": " + (c.logged.isEmpty() ? c.reason : c.logged) +
            " Make the folder reachable, or correct the setting in SchoolConfig.xml, and run again.";
        EXPECT_TRUE(masking.logs.contains(refusal)) << masking.logs.join('\n').toStdString();
        EXPECT_TRUE(FolderBytes() == before) << "the import folder changed";

        // Any other change goes on in the import folder, and tells the host.
        const Outcome change = Start(RunArgs(testsupport::kConfigurationChanges[1]));
        EXPECT_EQ(change.code, 0) << change.logs.join('\n').toStdString();
        const QString warning =
            "The global folder of the attendance cache, GlobalFolderValue in SchoolConfig.xml, names no folder this run can use, so this run keeps the attendance cache in the import folder: " +
            QString::fromLatin1(c.value) +
            ": %1 The setting is kept; correct it in SchoolConfig.xml to the district's folder.";
        EXPECT_EQ(change.out.filter("warning\tattendance\t" + warning.arg(c.reason)).size(), 1)
            << change.out.join('\n').toStdString();
        EXPECT_TRUE(
            change.logs.contains("Attendance: " + warning.arg(c.logged.isEmpty() ? c.reason : c.logged)))
            << change.logs.join('\n').toStdString();
        EXPECT_TRUE(change.out.filter("?????").isEmpty()) << change.out.join('\n').toStdString();
        EXPECT_TRUE(change.logs.contains("Attendance: Cache file: " + Import("Attendance/Attendance.db")))
            << change.logs.join('\n').toStdString();
        EXPECT_GT(testsupport::DailyRows(Import("Attendance/Attendance.db")), 0);
        EXPECT_TRUE(ReadFileBytes(Import("SchoolConfig.xml")).contains(GlobalEntry()))
            << ReadFileBytes(Import("SchoolConfig.xml")).toStdString();
        EXPECT_FALSE(QDir(Global() + "/Attendance").exists());
    }
}

} // namespace

namespace {

// A plain run under one masking, where the cache of the global folder that the school names was
// filled under another: a change filled it, and with GlobalFolderValue cleared a change to the run's
// masking ran in the import folder alone; then the value named the folder again. An unfinished file
// of an earlier run waits in the import folder.
class GlobalCacheOfAnotherMasking : public GlobalFolderChange {
protected:
    void Stage(const QStringList &fill, const QStringList &run) {
        FolderWithGlobalFolder(false);
        const Outcome filled = Start(RunArgs(fill));
        ASSERT_EQ(filled.code, 0) << filled.logs.join('\n').toStdString();
        ASSERT_GT(testsupport::DailyRows(GlobalCache()), 0);
        NameGlobalFolder(false);
        const Outcome changed = Start(RunArgs(run));
        ASSERT_EQ(changed.code, 0) << changed.logs.join('\n').toStdString();
        NameGlobalFolder(true);
        QFile unfinished(Unfinished());
        ASSERT_TRUE(unfinished.open(QIODevice::WriteOnly));
        unfinished.write("an update file an earlier run did not finish\r\n");
    }

    // The state file names the global folder, or names none.
    void NameGlobalFolder(bool named) {
        const QByteArray none = "<GlobalFolder GlobalFolderValue=\"\"/>";
        QByteArray state = ReadFileBytes(Import("SchoolConfig.xml"));
        ASSERT_TRUE(state.contains(named ? none : GlobalEntry())) << state.toStdString();
        state.replace(named ? none : GlobalEntry(), named ? GlobalEntry() : none);
        QFile file(Import("SchoolConfig.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(state);
    }

    QString Unfinished() const { return Import("Update 20260101000000.RDU.tmp"); }
    QString Aside() const { return Folder() + "/aside"; }

    // What stands at the global cache's names, and how it is taken away again.
    struct Obstacle {
        const char *name;
        std::function<bool()> make;
        std::function<bool()> undo;
        QString obstacle; // as the error and the warning name it; "" where no rows can be
        QString remedy;
        std::vector<std::string> fault;
    };

    std::vector<Obstacle> Obstacles() const {
        const QString cache = GlobalCache();
        const QString folder = Global() + "/Attendance";
        const QString backup = Folder() + "/backup.db";
        auto moveAside = [this, cache] { return QFile::rename(cache, Aside()); };
        auto moveBack = [this, cache] { return QFile::rename(Aside(), cache); };
        const QString link = " is a symbolic link, which the attendance cache does not follow";
        const QString notAFile = " is not a regular file";
        return {
            {"a second name of the cache file, as a backup keeps it",
             [=] { return ::link(QFile::encodeName(cache), QFile::encodeName(backup)) == 0; },
             [=] { return QFile::remove(backup); },
             cache + " has another name (a hard link), which the attendance cache does not write through",
             "remove the file's other name",
             {}},
            {"a FIFO at the journal's name",
             [=] { return ::mkfifo(QFile::encodeName(cache + "-journal"), 0600) == 0; },
             [=] { return QFile::remove(cache + "-journal"); },
             cache + "-journal" + notAFile,
             "remove what stands there",
             {}},
            {"a folder at the write-ahead log's name",
             [=] { return QDir().mkdir(cache + "-wal"); },
             [=] { return QDir().rmdir(cache + "-wal"); },
             cache + "-wal" + notAFile,
             "remove what stands there",
             {}},
            {"a link at the cache file",
             [=] { return moveAside() && QFile::link(Aside(), cache); },
             [=] { return QFile::remove(cache) && moveBack(); },
             cache + link,
             "remove the link",
             {}},
            {"a link at the cache folder",
             [=] {
                 return QDir().rename(folder, Folder() + "/aside-folder") &&
                        QFile::link(Folder() + "/aside-folder", folder);
             },
             [=] { return QFile::remove(folder) && QDir().rename(Folder() + "/aside-folder", folder); },
             folder + link,
             "remove the link",
             {}},
            {"a link loop at the cache folder",
             [=] {
                 return QDir().rename(folder, Folder() + "/aside-folder") &&
                        QFile::link("Attendance", folder);
             },
             [=] { return QFile::remove(folder) && QDir().rename(Folder() + "/aside-folder", folder); },
             folder + link,
             "remove the link",
             {}},
            {"a cache folder the run's user may not search", [] { return true; }, [] { return true; },
             // The system's sentence ends where the text goes on: its full stop is not doubled.
             cache + " cannot be looked at: Access is denied",
             "let the run's user search the folders on the way to it",
             faultinject::failAt("lstat", "*/global/Attendance/Attendance.db", 1, "EACCES")},
            {"a FIFO in the cache file's place",
             [=] { return moveAside() && ::mkfifo(QFile::encodeName(cache), 0600) == 0; },
             [=] { return QFile::remove(cache) && moveBack(); },
             "",
             "",
             {}},
            {"a folder in the cache file's place",
             [=] { return moveAside() && QDir().mkdir(cache); },
             [=] { return QDir().rmdir(cache) && moveBack(); },
             "",
             "",
             {}},
            {"a link at the cache folder that leads nowhere",
             [=] {
                 return QDir().rename(folder, Folder() + "/aside-folder") &&
                        QFile::link(Folder() + "/missing", folder);
             },
             [=] { return QFile::remove(folder) && QDir().rename(Folder() + "/aside-folder", folder); },
             "",
             "",
             {}},
            {"a link at the cache folder that leads to a file",
             [=] {
                 return QDir().rename(folder, Folder() + "/aside-folder") &&
                        QFile::link(Folder() + "/aside-folder/Attendance.db", folder);
             },
             [=] { return QFile::remove(folder) && QDir().rename(Folder() + "/aside-folder", folder); },
             "",
             "",
             {}},
        };
    }
};

// Under a key masking, a run that cannot read the masking of the rows in the global cache fails before
// anything in the import folder changes, the earlier run's unfinished file included, and names what
// stands in the way and what to do; the global folder stays as it was, real keys and all. Only where
// no rows can be does the run go on. Once the obstacle is gone, the next run drops the tables there.
TEST_F(GlobalCacheOfAnotherMasking, AMaskedRunThatCannotReadTheGlobalCacheFailsBeforeAnythingChanges) {
    const QStringList run = {"--district=13", "--maskstu=Alt_Num"};
    Stage({"--district=13"}, run);
    for (const Obstacle &c : Obstacles()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        const QMap<QString, QByteArray> before = FolderBytes();
        const QByteArray globalBefore = ReadFileBytes(c.obstacle.isEmpty() ? Aside() : GlobalCache());

        const Outcome masked = Start(RunArgs(run), c.fault);
        if (c.obstacle.isEmpty()) {
            EXPECT_EQ(masked.code, 0) << masked.logs.join('\n').toStdString();
            EXPECT_TRUE(masked.out.filter(QRegularExpression("^warning\t")).isEmpty())
                << masked.out.join('\n').toStdString();
        } else {
            EXPECT_EQ(masked.code, 1) << masked.logs.join('\n').toStdString();
            const QString error =
                "Attendance: The attendance cache " + GlobalCache() +
                " could not be read, and was left as it is: " + c.obstacle +
                ". A run under a key masking (--maskstu, --maskstaff) reads the masking of the rows there first, so that the cache holds none under the keys of another: " +
                c.remedy + ", and run again.";
            EXPECT_TRUE(masked.logs.contains(error)) << masked.logs.join('\n').toStdString();
            EXPECT_TRUE(FolderBytes() == before) << "the import folder changed";
            EXPECT_TRUE(QFile::exists(Unfinished())) << "the unfinished file of the earlier run went";
        }
        EXPECT_EQ(ReadFileBytes(c.obstacle.isEmpty() ? Aside() : GlobalCache()), globalBefore)
            << "the global cache changed";
        ASSERT_TRUE(c.undo());
    }
    const Outcome cleared = Start(RunArgs(run));
    EXPECT_EQ(cleared.code, 0) << cleared.logs.join('\n').toStdString();
    EXPECT_TRUE(cleared.logs.contains(
        "Attendance: The attendance cache " + GlobalCache() +
        " of the global folder may hold attendance under another key masking (--maskstu, --maskstaff) than this run's: its tables are dropped."))
        << cleared.logs.join('\n').toStdString();
    EXPECT_EQ(testsupport::DailyRows(GlobalCache()), -1) << "the daily table is still there";
    EXPECT_FALSE(QFile::exists(Unfinished()));
}

// Without a masking, a run that cannot read the global cache's masking goes on as before, and tells
// the host what stands in the way: the rows there are at worst under masked keys.
TEST_F(GlobalCacheOfAnotherMasking, AnUnmaskedRunThatCannotReadTheGlobalCacheGoesOnWithAWarning) {
    const QStringList run = {"--district=13"};
    Stage({"--district=13", "--maskstu=Alt_Num"}, run);
    for (const Obstacle &c : Obstacles()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        const QByteArray globalBefore = ReadFileBytes(c.obstacle.isEmpty() ? Aside() : GlobalCache());

        const Outcome unmasked = Start(RunArgs(run), c.fault);
        EXPECT_EQ(unmasked.code, 0) << unmasked.logs.join('\n').toStdString();
        const QStringList warnings = unmasked.out.filter(QRegularExpression("^warning\t"));
        if (c.obstacle.isEmpty()) {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        } else {
            const QString warning =
                "The attendance cache " + GlobalCache() +
                " of the global folder could not be read, so this run could not tell whether it holds attendance under another key masking (--maskstu, --maskstaff) than this run's: " +
                c.obstacle + ". To let the next run tell, " + c.remedy + ".";
            EXPECT_EQ(warnings, QStringList{"warning\tattendance\t" + warning});
            EXPECT_TRUE(unmasked.logs.contains("Attendance: " + warning))
                << unmasked.logs.join('\n').toStdString();
        }
        EXPECT_EQ(ReadFileBytes(c.obstacle.isEmpty() ? Aside() : GlobalCache()), globalBefore)
            << "the global cache changed";
        ASSERT_TRUE(c.undo());
    }
}

// A global cache that the run's user may read but not write (another account's file) stops no plain
// run that has nothing to drop there: its record is read by a connection for reading only. In WAL mode
// SQLite reads a cache through a -wal and a -shm file it makes beside it; in a folder that takes no
// new file (here: the -wal file's make is refused) the cache file, which then holds every
// transaction, is read as it lies, in a folder whose name a URI escapes too.
TEST_F(GlobalCacheOfAnotherMasking, AGlobalCacheThatOpensOnlyForReadingStopsNoRunWithNothingToDrop) {
    const QStringList run = {"--district=13"};
    const QString escaped = Folder() + "/g%41?#";
    const struct {
        const char *name;
        bool wal;
        bool escapedName;
        std::string fault;
    } cases[] = {
        {"a cache that opens only for reading", false, false, "*/global/Attendance/Attendance.db*"},
        {"a cache in WAL mode in a folder that takes no new file", true, false,
         "*/global/Attendance/Attendance.db-wal"},
        {"the same in a folder named with characters a URI escapes", true, true,
         "*/g%41?#/Attendance/Attendance.db-wal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Global());
        QDir(escaped).removeRecursively();
        FolderWithGlobalFolder(false);
        const Outcome filled = Start(RunArgs(run));
        ASSERT_EQ(filled.code, 0) << filled.logs.join('\n').toStdString();
        if (c.wal)
            ASSERT_EQ(testsupport::Sql(GlobalCache().toStdString(), "PRAGMA journal_mode=WAL"),
                      std::vector<std::string>{"wal"});
        if (c.escapedName) {
            ASSERT_TRUE(QDir().rename(Global(), escaped));
            ASSERT_TRUE(QFile::link(escaped, Global()));
        }
        const QByteArray globalBefore = ReadFileBytes(GlobalCache());
        const Outcome plain = Start(RunArgs(run), faultinject::failAt("open-write", c.fault, 1, "EACCES"));
        EXPECT_EQ(plain.code, 0) << plain.logs.join('\n').toStdString();
        EXPECT_TRUE(plain.out.filter(QRegularExpression("^warning\t")).isEmpty())
            << plain.out.join('\n').toStdString();
        EXPECT_EQ(UpdateFiles().size(), 2);
        EXPECT_EQ(ReadFileBytes(GlobalCache()), globalBefore);
        EXPECT_FALSE(QFile::exists(GlobalCache() + "-wal"));
    }
}

// A masked run that must drop the global cache's tables, which hold the real keys, but may not write
// the cache fails there too, before anything in the import folder changes.
TEST_F(GlobalCacheOfAnotherMasking, AMaskedRunThatCannotDropTheGlobalTablesFailsBeforeAnythingChanges) {
    const QStringList run = {"--district=13", "--maskstu=Alt_Num"};
    Stage({"--district=13"}, run);
    const QMap<QString, QByteArray> before = FolderBytes();
    const QByteArray globalBefore = ReadFileBytes(GlobalCache());

    const Outcome masked = Start(
        RunArgs(run), faultinject::failAt("open-write", "*/global/Attendance/Attendance.db", 1, "EACCES"));
    EXPECT_EQ(masked.code, 1) << masked.logs.join('\n').toStdString();
    EXPECT_TRUE(
        masked.logs.contains("Attendance: The attendance cache " + GlobalCache() +
                             " could not be written, and was left as it is: Could not open the file for "
                             "writing: Access is denied."))
        << masked.logs.join('\n').toStdString();
    EXPECT_TRUE(FolderBytes() == before) << "the import folder changed";
    EXPECT_TRUE(QFile::exists(Unfinished())) << "the unfinished file of the earlier run went";
    EXPECT_EQ(ReadFileBytes(GlobalCache()), globalBefore) << "the global cache changed";
}

// The same holds where the global folder itself hides the cache: a folder on the way that may not be
// searched, a link into such a folder, or a link to a folder whose final path no path of this program
// holds (a name Windows-1252 lacks, a name that is no UTF-8, a path too long, even for the system),
// or a final path that cannot be had for another reason than a missing name (more links than the
// system follows, a share that fails to answer). Every masked run fails before anything in the
// import folder changes: a plain run, a change of the district under the same masking, and an
// attendance-only run whose district changed, which would otherwise keep the cache in the import
// folder and leave the real keys where the district's consumer takes them.
TEST_F(GlobalCacheOfAnotherMasking, AGlobalFolderThatHidesItsCacheFailsAMaskedRun) {
    const QStringList masking = {"--district=13", "--maskstu=Alt_Num"};
    Stage({"--district=13"}, masking);
    const QString hidden = Folder() + QString::fromUtf8("/\xd0\xb3\xd0\xbb\xd0\xbe\xd0\xb1");
    const QString locked = Folder() + "/locked";
    // A final path of more characters than the longest global folder a path of this program holds.
    const QString tooLong = Folder() + "/" + QString(240, 'g');
    auto linkTo = [this](const QString &target) {
        return QDir().mkpath(QFileInfo(target).path()) && QDir().rename(Global(), target) &&
               QFile::link(target, Global());
    };
    auto unlinkFrom = [this](const QString &target) {
        return QFile::remove(Global()) && QDir().rename(target, Global());
    };
    // A name Linux allows that no text names: a byte that is no UTF-8.
    const QByteArray notUtf8 = QFile::encodeName(Folder()) + "/\xff";
    const QByteArray global = QFile::encodeName(Global());
    auto linkToBytes = [global](const QByteArray &target) {
        return ::rename(global.constData(), target.constData()) == 0 &&
               ::symlink(target.constData(), global.constData()) == 0;
    };
    auto unlinkFromBytes = [global](const QByteArray &target) {
        return ::unlink(global.constData()) == 0 && ::rename(target.constData(), global.constData()) == 0;
    };
    const struct {
        const char *name;
        std::function<bool()> make;
        std::function<bool()> undo;
        QString why;
        std::vector<std::string> fault;
    } cases[] = {
        {"a folder on the way that may not be searched", [] { return true; }, [] { return true; },
         "Access is denied", faultinject::failAt("realpath", "*/global", 1, "EACCES")},
        {"a link into a folder that may not be searched", [&] { return linkTo(locked + "/global"); },
         [&] { return unlinkFrom(locked + "/global"); }, "Access is denied",
         faultinject::failAt("realpath", "*/global", 1, "EACCES")},
        {"a link to a folder whose name Windows-1252 lacks",
         [&] { return linkTo(hidden); },
         [&] { return unlinkFrom(hidden); },
         "It leads to a folder whose name has letters that Windows-1252 lacks, which no path of this "
         "program can hold",
         {}},
        {"a link to a folder whose final path is too long",
         [&] { return linkTo(tooLong); },
         [&] { return unlinkFrom(tooLong); },
         "It leads to " + tooLong + ", which no path of this program can hold",
         {}},
        // Beyond what a path of the system takes (PATH_MAX), the final path cannot be had at all.
        {"a link to a folder whose final path the system cannot give", [] { return true; },
         [] { return true; }, "The filename or extension is too long",
         faultinject::failAt("realpath", "*/global", 1, std::to_string(ENAMETOOLONG))},
        {"a chain of more links than the system follows", [] { return true; }, [] { return true; },
         "The name of the file cannot be resolved by the system",
         faultinject::failAt("realpath", "*/global", 1, std::to_string(ELOOP))},
        {"a share that fails to answer", [] { return true; }, [] { return true; },
         "The request could not be performed because of an I/O device error",
         faultinject::failAt("realpath", "*/global", 1, "EIO")},
        {"a link to a folder whose name is not UTF-8",
         [&] { return linkToBytes(notUtf8); },
         [&] { return unlinkFromBytes(notUtf8); },
         "It leads to a folder whose name has letters that Windows-1252 lacks, which no path of this "
         "program can hold",
         {}},
    };
    const struct {
        const char *name;
        QStringList args;
    } runs[] = {
        {"a plain run", masking},
        {"a change of the district", {"--district=14", "--maskstu=Alt_Num"}},
        {"an attendance-only run whose district changed", {"--att", "--district=14", "--maskstu=Alt_Num"}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.make()) << c.name;
        for (const auto &run : runs) {
            SCOPED_TRACE(std::string(c.name) + ", " + run.name);
            const QMap<QString, QByteArray> before = FolderBytes();
            const QMap<QString, QByteArray> globalBefore =
                FolderBytes(QFileInfo(Global()).canonicalFilePath());

            const Outcome masked = Start(RunArgs(run.args), c.fault);
            EXPECT_EQ(masked.code, 1) << masked.logs.join('\n').toStdString();
            const QString error =
                "Attendance: The attendance cache " + GlobalCache() +
                " could not be read, and was left as it is: The global folder " + Global() +
                "/ cannot be used: " + c.why +
                ". A run under a key masking (--maskstu, --maskstaff) reads the masking of the rows there first, "
                "so that the cache holds none under the keys of another: let the run's user search the folders "
                "on the way to it, or name a global folder whose final path is one this program can hold, and "
                "run again.";
            EXPECT_TRUE(masked.logs.contains(error)) << masked.logs.join('\n').toStdString();
            EXPECT_TRUE(masked.out.filter(QRegularExpression("^warning\t")).isEmpty())
                << masked.out.join('\n').toStdString();
            EXPECT_TRUE(FolderBytes() == before) << "the import folder changed";
            EXPECT_TRUE(QFile::exists(Unfinished())) << "the unfinished file of the earlier run went";
            EXPECT_TRUE(FolderBytes(QFileInfo(Global()).canonicalFilePath()) == globalBefore)
                << "the global folder changed";
        }
        ASSERT_TRUE(c.undo()) << c.name;
    }
}

} // namespace
