// The look at the attendance cache's names before an open: what it finds at the folder and at each of
// the file's four names, and the path SQLite is given, which resolves the links above the cache folder
// only, so that an import folder reached through a link keeps its cache.
#include "export/attendancecachefiles.h"
#include "export/schoolconfigentry.h"
#include "fakerecordsource.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xfilespec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

const char *const kLink = " is a symbolic link, which the attendance cache does not follow";
const char *const kSecondName =
    " has another name (a hard link), which the attendance cache does not write through";
const char *const kNotAFolder = " is not a folder";
const char *const kNotARegularFile = " is not a regular file";

class CacheFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/import";
        outside = dir.path() + "/outside";
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(QDir().mkpath(outside));
    }

    // The import folder and the folder outside it, made anew and empty for the next case.
    void EmptyFolders() const {
        QDir(root).removeRecursively();
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(QDir().mkpath(outside));
    }

    QString Path(const QString &name) const { return root + "/" + name; }
    XFileSpec Spec(const QString &path) const { return XFileSpec(QFile::encodeName(path).constData()); }
    XFileSpec CacheFile() const { return AttendanceCacheFileBelow(Spec(root + "/")); }

    void WriteFile(const QString &path, const QByteArray &bytes = "x") const {
        QFileInfo(path).dir().mkpath(".");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void MakeFifo(const QString &path) const {
        QFileInfo(path).dir().mkpath(".");
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    }
    void MakeLink(const QString &target, const QString &path) const {
        QFileInfo(path).dir().mkpath(".");
        ASSERT_TRUE(QFile::link(target, path));
    }
    void MakeSecondName(const QString &target, const QString &path) const {
        QFileInfo(path).dir().mkpath(".");
        ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    }

    QTemporaryDir dir;
    QString root;
    QString outside;
};

TEST_F(CacheFilesTest, TheFirstNameThatIsNotTheFoldersOwnIsNamedWithWhatStandsThere) {
    struct Case {
        const char *name;
        std::function<void()> plant;
        const char *at;        // the name the look reports, below the import folder; null: none
        const char *what;      // what stands there
        const char *removable; // with links passed over: the name reported then, or null
        const char *removableWhat;
    };
    const Case cases[] = {
        {"no cache folder", [] {}, nullptr, nullptr, nullptr, nullptr},
        {"an empty cache folder", [this] { QDir().mkpath(Path("Attendance")); }, nullptr, nullptr, nullptr,
         nullptr},
        {"the cache with its three companions, all regular files",
         [this] {
             for (const char *suffix : kAttendanceCacheSuffixes)
                 WriteFile(Path(QString("Attendance/Attendance.db") + suffix));
         },
         nullptr, nullptr, nullptr, nullptr},
        {"a link at the folder, to a folder outside",
         [this] {
             WriteFile(outside + "/Attendance.db-journal");
             MakeFifo(outside + "/Attendance.db-wal");
             MakeLink(outside, Path("Attendance"));
         },
         "Attendance", kLink, nullptr, nullptr},
        {"a file at the folder", [this] { WriteFile(Path("Attendance")); }, "Attendance", kNotAFolder,
         "Attendance", kNotAFolder},
        {"a FIFO at the folder", [this] { MakeFifo(Path("Attendance")); }, "Attendance", kNotAFolder,
         "Attendance", kNotAFolder},
        {"a link at the file, to a database outside",
         [this] {
             WriteFile(outside + "/other.db");
             MakeLink(outside + "/other.db", Path("Attendance/Attendance.db"));
         },
         "Attendance/Attendance.db", kLink, nullptr, nullptr},
        {"a link at the file, to nothing",
         [this] { MakeLink(outside + "/missing.db", Path("Attendance/Attendance.db")); },
         "Attendance/Attendance.db", kLink, nullptr, nullptr},
        {"a FIFO at the journal",
         [this] {
             WriteFile(Path("Attendance/Attendance.db"));
             MakeFifo(Path("Attendance/Attendance.db-journal"));
         },
         "Attendance/Attendance.db-journal", kNotARegularFile, "Attendance/Attendance.db-journal",
         kNotARegularFile},
        {"a link at the write-ahead log",
         [this] {
             WriteFile(outside + "/wal");
             MakeLink(outside + "/wal", Path("Attendance/Attendance.db-wal"));
         },
         "Attendance/Attendance.db-wal", kLink, nullptr, nullptr},
        {"a second name at the file, of a database outside",
         [this] {
             WriteFile(outside + "/other.db");
             MakeSecondName(outside + "/other.db", Path("Attendance/Attendance.db"));
         },
         "Attendance/Attendance.db", kSecondName, nullptr, nullptr},
        {"a second name at the write-ahead log, beside the cache",
         [this] {
             WriteFile(Path("Attendance/Attendance.db"));
             WriteFile(outside + "/wal");
             MakeSecondName(outside + "/wal", Path("Attendance/Attendance.db-wal"));
         },
         "Attendance/Attendance.db-wal", kSecondName, nullptr, nullptr},
        {"a folder at the shared-memory file",
         [this] { QDir().mkpath(Path("Attendance/Attendance.db-shm")); }, "Attendance/Attendance.db-shm",
         kNotARegularFile, "Attendance/Attendance.db-shm", kNotARegularFile},
        {"a link at the file and a FIFO at the journal: the first in order, or the FIFO past the link",
         [this] {
             MakeLink(outside + "/missing.db", Path("Attendance/Attendance.db"));
             MakeFifo(Path("Attendance/Attendance.db-journal"));
         },
         "Attendance/Attendance.db", kLink, "Attendance/Attendance.db-journal", kNotARegularFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmptyFolders();
        c.plant();
        for (const bool removable : {false, true}) {
            SCOPED_TRACE(removable ? "links passed over" : "links refused");
            const char *at = removable ? c.removable : c.at;
            const char *what = removable ? c.removableWhat : c.what;
            const std::string expected = at ? Path(at).toStdString() + what : std::string();
            EXPECT_EQ(FindAttendanceCacheObstacle(CacheFile(), removable).GetText(), expected);
        }
        // The look opened nothing and changed nothing: a FIFO still stands, a link is still a link.
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo::exists(outside + "/missing.db"));
    }
}

// The path SQLite is given resolves the links on the way to the folder above the names kept as
// written, and none among them: a link at the cache folder stays on the path, where SQLite's no-follow
// open refuses it. A folder that is not there has no final path: the part of it that is there is
// resolved and the rest kept, as SQLite names a file in a folder still to be made, and the look says
// why (the open cannot go on; the import folder's check, for a folder not made yet, goes on).
TEST_F(CacheFilesTest, TheOpenPathResolvesOnlyTheFoldersAboveTheNamesKept) {
    ASSERT_TRUE(QFile::link(dir.path(), dir.path() + "/linked"));
    MakeLink(outside, Path("Attendance"));
    const QString real = QFileInfo(dir.path()).canonicalFilePath();
    struct Case {
        const char *name;
        QString path; // what the spec names
        bool folder;  // a folder spec, else the cache file below it
        int ownNames;
        QString expected;
        QString unseen; // how the reason begins; null when there is none
    };
    const Case cases[] = {
        {"the cache file below a linked folder", dir.path() + "/linked/import/", false,
         kAttendanceCacheOwnNames, real + "/import/Attendance/Attendance.db", QString()},
        {"the cache file whose folder is a link", root + "/", false, kAttendanceCacheOwnNames,
         real + "/import/Attendance/Attendance.db", QString()},
        {"the cache file below a folder that is not there", dir.path() + "/linked/gone/", false,
         kAttendanceCacheOwnNames, real + "/gone/Attendance/Attendance.db",
         dir.path() + "/linked/gone cannot be looked at: "},
        {"a folder through a link", dir.path() + "/linked/import/", true, 0, real + "/import", QString()},
        {"a folder itself a link", root + "/Attendance/", true, 0, QFileInfo(outside).canonicalFilePath(),
         QString()},
        {"a folder not made yet, below a link", dir.path() + "/linked/new/imp/", true, 0, real + "/new/imp",
         dir.path() + "/linked/new/imp cannot be looked at: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const XFileSpec spec = c.folder ? Spec(c.path) : AttendanceCacheFileBelow(Spec(c.path));
        std::u16string path;
        const XString unseen = FindSqliteOpenPath(spec, c.ownNames, path);
        EXPECT_EQ(QString::fromStdU16String(path), c.expected);
        if (c.unseen.isNull())
            EXPECT_EQ(std::string(unseen.GetText()), "");
        else
            EXPECT_EQ(std::string(unseen.GetText()).rfind(c.unseen.toStdString(), 0), 0u) << unseen.GetText();
    }
}

// An import folder reached through a link keeps its cache: only the cache's own names must not be
// links. The run names the file by its own path.
TEST_F(CacheFilesTest, AnImportFolderReachedThroughALinkOpensItsCache) {
    ASSERT_TRUE(QFile::link(root, dir.path() + "/linked"));
    FakeRecordSource writer;
    ASSERT_TRUE(writer.SetRDEFolder(dir.path() + "/linked"));
    SignalRecorder recorder(writer);
    EXPECT_TRUE(writer.SetAttendanceDatabase(writer.GetRDEFolder()));
    EXPECT_TRUE(writer.m_attDatabase.IsOpen());
    EXPECT_TRUE(recorder.Has("log\t7\tAttendance: Cache file: " + dir.path().toStdString() +
                             "/linked/Attendance/Attendance.db\tSetAttendanceDatabase"));
    EXPECT_TRUE(writer.CreateAttTable("DAILY_ATT"));
    writer.DeleteAttendanceDatabase();
    EXPECT_FALSE(QFileInfo::exists(Path("Attendance/Attendance.db")));
}

// SQLite is given the cache's name as it is on disk (UTF-8), not the run's narrow text of it: a
// folder name beyond ASCII still finds the cache folder the run made.
TEST_F(CacheFilesTest, AnImportFolderNamedBeyondAsciiOpensItsCacheThere) {
    const QString folder = dir.path() + "/Caf" + QChar(0xE9);
    FakeRecordSource writer;
    ASSERT_TRUE(writer.SetRDEFolder(folder));
    EXPECT_TRUE(writer.SetAttendanceDatabase(writer.GetRDEFolder()));
    EXPECT_TRUE(writer.CreateAttTable("DAILY_ATT"));
    writer.DeleteAttendanceDatabase();
    EXPECT_EQ(QDir(folder + "/Attendance").entryList(QDir::Files), QStringList{});
    EXPECT_TRUE(writer.SetAttendanceDatabase(writer.GetRDEFolder()));
    EXPECT_EQ(QDir(folder + "/Attendance").entryList(QDir::Files), QStringList{"Attendance.db"});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"Caf" + QString(QChar(0xE9)), "import", "outside"}));
}

// A damaged cache is set aside by renaming its names; beside a link or a FIFO at one of them it is not
// even opened: the run fails with the cache's error, nothing is renamed, and what the link points at
// stays as it was.
TEST_F(CacheFilesTest, ADamagedCacheBesideALinkOrAFifoIsNotSetAside) {
    struct Case {
        const char *suffix;
        bool fifo;
        const char *what;
    };
    const Case cases[] = {
        {"-journal", false, kLink},
        {"-wal", true, kNotARegularFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.suffix);
        QDir(root).removeRecursively();
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outside));
        FakeRecordSource writer;
        ASSERT_TRUE(writer.SetRDEFolder(root));
        const QString cache = Path("Attendance/Attendance.db");
        WriteFile(cache, "not a database at all\n");
        WriteFile(outside + "/journal", "outside\r\n");
        const QString companion = cache + c.suffix;
        if (c.fifo)
            MakeFifo(companion);
        else
            MakeLink(outside + "/journal", companion);
        SignalRecorder recorder(writer);
        try {
            writer.SetAttendanceDatabase(writer.GetRDEFolder());
            ADD_FAILURE() << "no error";
        } catch (const XException &e) {
            EXPECT_EQ(std::string(e.what()),
                      ("Attendance: The attendance cache " + cache +
                       " could not be read, and was left as it is: " + companion + c.what)
                          .toStdString());
        }
        EXPECT_FALSE(writer.m_attDatabase.IsOpen());
        EXPECT_EQ(QDir(Path("Attendance")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  (QStringList{"Attendance.db", QString("Attendance.db") + c.suffix}));
        EXPECT_TRUE(recorder.With("warning\t").empty());
        QFile target(outside + "/journal");
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), QByteArray("outside\r\n"));
    }
}

// The look of a run that reads the cache's records: where no rows can be, the run has nothing to read;
// where something stands in the way, the look names it and what would take it away; a name whose
// status cannot be had (here: below a link that leads to itself) is in the way, never nothing there,
// and behind a link at the folder's name it is that link.
TEST_F(CacheFilesTest, TheLookForTheCachesRecordsTellsNoCacheFromAnObstacle) {
    using Names = AttendanceCacheNames;
    const QString cache = Path("Attendance/Attendance.db");
    struct Case {
        const char *name;
        std::function<void()> plant;
        Names found;
        QString obstacle;
        const char *remedy;
    };
    const Case cases[] = {
        {"nothing there", [] {}, Names::kNoCache, "", ""},
        {"an empty cache folder", [this] { QDir().mkpath(Path("Attendance")); }, Names::kNoCache, "", ""},
        {"a file in the folder's place", [this] { WriteFile(Path("Attendance")); }, Names::kNoCache, "", ""},
        {"a FIFO in the folder's place", [this] { MakeFifo(Path("Attendance")); }, Names::kNoCache, "", ""},
        {"a FIFO in the file's place", [=] { MakeFifo(cache); }, Names::kNoCache, "", ""},
        {"a folder in the file's place", [=] { QDir().mkpath(cache); }, Names::kNoCache, "", ""},
        {"a journal without its file", [=] { WriteFile(cache + "-journal"); }, Names::kNoCache, "", ""},
        {"the folder's own cache", [=] { WriteFile(cache); }, Names::kCache, "", ""},
        {"a link at the file",
         [=] {
             MakeLink(outside + "/db", cache);
             WriteFile(outside + "/db");
         },
         Names::kObstacle, cache + kLink, "remove the link"},
        {"a link at the folder",
         [=] {
             WriteFile(outside + "/Attendance.db");
             MakeLink(outside, Path("Attendance"));
         },
         Names::kObstacle, Path("Attendance") + kLink, "remove the link"},
        {"a second name of the file",
         [=] {
             WriteFile(cache);
             MakeSecondName(cache, outside + "/copy");
         },
         Names::kObstacle, cache + kSecondName, "remove the file's other name"},
        {"a FIFO at the journal's name",
         [=] {
             WriteFile(cache);
             MakeFifo(cache + "-journal");
         },
         Names::kObstacle, cache + "-journal" + kNotARegularFile, "remove what stands there"},
        {"a folder at the write-ahead log's name",
         [=] {
             WriteFile(cache);
             QDir().mkpath(cache + "-wal");
         },
         Names::kObstacle, cache + "-wal" + kNotARegularFile, "remove what stands there"},
        {"a link at the folder that leads nowhere",
         [=] { MakeLink(outside + "/missing", Path("Attendance")); }, Names::kNoCache, "", ""},
        {"a link at the folder that leads to a file",
         [=] {
             WriteFile(outside + "/Attendance.db");
             MakeLink(outside + "/Attendance.db", Path("Attendance"));
         },
         Names::kNoCache, "", ""},
        // The file's name cannot be looked at below the link, which is what stands in the way.
        {"a link loop at the folder", [this] { MakeLink(Path("Attendance"), Path("Attendance")); },
         Names::kObstacle, Path("Attendance") + kLink, "remove the link"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmptyFolders();
        c.plant();
        XString obstacle = "left over";
        XString remedy = "left over";
        EXPECT_EQ(LookAtAttendanceCacheNames(CacheFile(), obstacle, remedy), c.found);
        EXPECT_EQ(QString(obstacle.GetText()).left(c.obstacle.size()), c.obstacle);
        EXPECT_EQ(c.obstacle.isEmpty(), obstacle.IsEmpty()) << obstacle.GetText();
        EXPECT_STREQ(remedy.GetText(), c.remedy);
    }
}

// What an entry is, from its own status; one whose status cannot be had is told apart from one that
// is missing, for it may be anything, also the cache.
TEST_F(CacheFilesTest, AnEntryThatCannotBeLookedAtIsNotMissing) {
    WriteFile(Path("file"));
    MakeFifo(Path("fifo"));
    MakeLink(Path("file"), Path("link"));
    MakeLink(Path("loop"), Path("loop"));
    const struct {
        const char *name;
        FileEntryKind kind;
    } cases[] = {
        {"missing", FileEntryKind::Missing}, {"file", FileEntryKind::File},
        {"fifo", FileEntryKind::Special},    {"link", FileEntryKind::Link},
        {"loop", FileEntryKind::Link},       {"loop/below", FileEntryKind::Unknown},
        {"", FileEntryKind::Folder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetFileEntryKind(Spec(Path(c.name))), c.kind);
    }
}

} // namespace
