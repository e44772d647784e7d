// The attendance cache beside other programs and a failing disk: a program that holds the cache fails
// the run at the first busy timeout and keeps the folder's state; a cache is removed or set aside only
// under its write lock; a read that fails is not damage; and an attendance-only run does not switch
// the key masking under table files it does not write.
#include "app/apptaskbase.h"
#include "export/schoolconfigentry.h"
#include "fakeattendancesource.h"
#include "libraries/core/xexception.h"
#include "support/lockholderprocess.h"
#include "support/sqlitefile.h"
#include "support/sqliteholder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Rows = std::vector<std::string>;
using Condition = RDEWriter::CacheCondition;

const char *const kLocked = " is locked by another program: ";
const char *const kUnreadable = " could not be read, and was left as it is: ";

QByteArray ReadBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes) {
    QFileInfo(path).dir().mkpath(".");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The state file of an earlier run of district D0, unmasked unless a mask is given.
QByteArray SavedState(const char *studentMask = "", const char *staffMask = "") {
    return QByteArray("<SchoolConfig>\r\n"
                      "<GlobalFolder GlobalFolderValue=\"\"/>\r\n"
                      "<LastBridgeLogLevel LastBridgeLogLevelValue=\"7\"/>\r\n"
                      "<LastBridgeVersion LastBridgeVersionValue=\"1.2.3\"/>\r\n"
                      "<LastDSN LastDSNValue=\"TVKDSN\"/>\r\n"
                      "<LastDistrict LastDistrictValue=\"D0\"/>\r\n"
                      "<LastMasterFile LastMasterFileValue=\"\"/>\r\n"
                      "<LastMasterFolder LastMasterFolderValue=\"\"/>\r\n"
                      "<LastSchoolNumber LastSchoolNumberValue=\"042\"/>\r\n"
                      "<LastSchoolYear LastSchoolYearValue=\"2026\"/>\r\n"
                      "<LastSecurityFile LastSecurityFileValue=\"\"/>\r\n"
                      "<OverlapInDays OverlapValue=\"14\"/>\r\n"
                      "<UpdateDate UpdateDateValue=\"01-Mar-2026\"/>\r\n"
                      "<UpdateDateTime UpdateDateTimeValue=\"01-Mar-2026 9:05:03\"/>\r\n"
                      "<ZEP ZEPValue=\"\"/>\r\n"
                      "<LastMaskStaff LastMaskStaffValue=\"") +
           staffMask + "\"/>\r\n<LastMaskStudents LastMaskStudentsValue=\"" + studentMask +
           "\"/>\r\n</SchoolConfig>\r\n";
}

using OtherProgram = testsupport::SqliteHolder;

// Writes a cache file of daily rows straight through SQLite, as an earlier run leaves it, over more
// than one page.
void WriteCache(const std::string &file, int rows) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = std::string(AttendanceCacheSchema::Daily().CreateTable().GetText()) + ";BEGIN;";
    for (int n = 0; n < rows; ++n)
        sql += "INSERT INTO DAILY_ATT (stdkey, attdate, timeframe, header, oldcode, newcode) VALUES ('S" +
               std::to_string(n) + "', '2026-03-02', '', '', 'A', 'A');";
    sql += "COMMIT;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Overwrites half of the cache file's last page, a leaf of its table: SQLite's check finds the damage,
// while the header and the schema still read.
void DamageLastPage(const QString &cache) {
    QFile file(cache);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 page = 4096;
    ASSERT_GE(file.size() / page, 3);
    file.seek(file.size() - page);
    file.write(QByteArray(int(page / 2), '\xA5'));
}

// A writer on a fresh import folder with the settings of district D1, whose cache waits only briefly
// for another program: the length of the wait is not what these tests look at, but how many waits
// a run makes and what it leaves.
class CacheHolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/import";
        SetUpRun(writer);
    }

    // A writer of the import folder with the settings of every run here, and a short busy timeout.
    void SetUpRun(FakeRecordSource &run) {
        ASSERT_TRUE(run.SetRDEFolder(root));
        run.m_district = "D1";
        run.m_schoolNumber = "042";
        run.m_schoolYear = "2026";
        run.SetDataSource("TVKDSN");
        run.SetRunValues({{"appVersion_", "1.2.3"}});
        run.m_attDatabase.SetBusyTimeout(100);
    }

    QString Path(const QString &name) const { return root + "/" + name; }
    std::string Cache() const { return Path("Attendance/Attendance.db").toStdString(); }
    QString CacheMessage(const char *state) const {
        return "Attendance: The attendance cache " + Path("Attendance/Attendance.db") + state;
    }

    // The import folder after an earlier run: its state file, an update file, an attendance folder
    // and a cache with rows.
    void EarlierRun(const QByteArray &state) {
        WriteBytes(Path("SchoolConfig.xml"), state);
        WriteBytes(Path("Update 20260301090503.RDU"), "an earlier update\r\n");
        WriteBytes(Path("PAT/kept.txt"), "x");
        QDir().mkpath(Path("Attendance"));
        WriteCache(Cache(), 300);
    }

    // Every file of the folder (the import folder when empty) with its bytes.
    std::map<std::string, std::string> Folder(const QString &folder = QString()) const {
        const QString top = folder.isEmpty() ? root : folder;
        std::map<std::string, std::string> files;
        QDir base(top);
        std::function<void(const QString &)> walk = [&](const QString &folder) {
            for (const QFileInfo &entry :
                 QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
                if (entry.isDir())
                    walk(entry.filePath());
                else
                    files[base.relativeFilePath(entry.filePath()).toStdString()] =
                        ReadBytes(entry.filePath()).toStdString();
            }
        };
        walk(top);
        return files;
    }

    // The text of the run's failure, "" when there was none.
    std::string Failure(const std::function<void()> &body) {
        try {
            body();
        } catch (const XException &e) {
            return e.what();
        }
        return "";
    }

    QTemporaryDir dir;
    QString root;
    FakeRecordSource writer;
};

TEST(CacheConditionTest, DamageIsOnlyWhatSQLiteCallsCorruptOrNotADatabase) {
    struct RowCase {
        const char *row;
        Condition condition;
    };
    const RowCase rows[] = {
        {"ok", Condition::kSound},
        // A page the check could not read, with the result code of the read (SQLITE_IOERR_*).
        {"Page 29: unable to get the page. error code=8458", Condition::kUnreadable},
        {"*** in database main ***\nPage 5: unable to get the page. error code=266", Condition::kUnreadable},
        {"Page 7: unable to get the page. error code=7", Condition::kUnreadable},
        {"failed to get page 12", Condition::kUnreadable},
        {"Page 2: unable to get the page. error code=5", Condition::kLocked},
        // A page that was read and found wrong.
        {"Page 3: unable to get the page. error code=11", Condition::kDamaged},
        {"Page 3: btreeInitPage() returns error code 11", Condition::kDamaged},
        {"Page 4: unable to get the page. error code=26", Condition::kDamaged},
        {"Page 9 is never used", Condition::kDamaged},
        {"Tree 2 page 3 cell 0: Rowid 5 out of order", Condition::kDamaged},
        {"*** in database main ***\nOn tree page 2 cell 1: 2nd reference to page 4", Condition::kDamaged},
        {"error code=", Condition::kDamaged},
        {"", Condition::kDamaged},
        {nullptr, Condition::kDamaged},
    };
    for (const RowCase &c : rows) {
        SCOPED_TRACE(c.row ? c.row : "(null)");
        EXPECT_EQ(RDEWriter::CacheConditionOfCheckRow(c.row), c.condition);
    }

    struct ErrorCase {
        int code;
        Condition condition;
    };
    const ErrorCase errors[] = {
        {SQLITE_OK, Condition::kSound},
        {SQLITE_CORRUPT, Condition::kDamaged},
        {SQLITE_CORRUPT_INDEX, Condition::kDamaged},
        {SQLITE_NOTADB, Condition::kDamaged},
        {SQLITE_IOERR, Condition::kUnreadable},
        {SQLITE_IOERR_READ, Condition::kUnreadable},
        {SQLITE_IOERR_SHORT_READ, Condition::kUnreadable},
        {SQLITE_IOERR_CORRUPTFS, Condition::kUnreadable},
        {SQLITE_CANTOPEN, Condition::kUnreadable},
        {SQLITE_NOMEM, Condition::kUnreadable},
        {SQLITE_BUSY, Condition::kLocked},
        {SQLITE_BUSY_SNAPSHOT, Condition::kLocked},
        {SQLITE_LOCKED, Condition::kLocked},
        // A file that opens only for reading is whole for all that SQLite can tell.
        {SQLITE_READONLY, Condition::kUnwritable},
        {SQLITE_READONLY_DIRECTORY, Condition::kUnwritable},
    };
    for (const ErrorCase &c : errors) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RDEWriter::CacheConditionOfError(c.code), c.condition);
    }
}

// The check when the cache opens, the creation of its table and the run's transaction each wait
// for a held cache; the first wait that runs out ends the run, so no second one follows.
TEST_F(CacheHolderTest, AHeldCacheFailsTheAttendanceStepAtTheFirstBusyTimeout) {
    FrozenClock clock(2026, 3, 5);
    writer.SetRows({{"S1", "03/05/2026", "E", "N"}});
    for (OtherProgram::Hold hold : {OtherProgram::kReader, OtherProgram::kWriter}) {
        SCOPED_TRACE(OtherProgram::Name(hold));
        writer.DeleteAttendanceDatabase();
        QDir().mkpath(Path("Attendance"));
        QFile::remove(QString::fromStdString(Cache()));
        WriteCache(Cache(), 3);
        const QByteArray before = ReadBytes(QString::fromStdString(Cache()));
        OtherProgram other(Cache(), hold);
        SignalRecorder recorder(writer);

        const std::string failure = Failure([&] {
            DeclareDailyReader(writer);
            writer.WriteAttendanceTable(MakeDate(2026, 3, 1), MakeDate(2026, 6, 1), RowFilter(), false);
        });
        EXPECT_EQ(failure.rfind(CacheMessage(kLocked).toStdString() + "Sql Error: database is locked", 0), 0u)
            << failure;
        // One wait: no other statement met the lock, and nothing was set aside or logged as the
        // cache's failure to open.
        for (const std::string &line : recorder.lines) {
            if (line.find("database is locked") != std::string::npos) {
                EXPECT_NE(line.find(CacheMessage(kLocked).toStdString()), std::string::npos) << line;
            }
            EXPECT_EQ(line.find("Set Database: "), std::string::npos) << line;
        }
        EXPECT_TRUE(recorder.With("warning\t").empty());
        other.Release();
        EXPECT_EQ(ReadBytes(QString::fromStdString(Cache())), before);
        EXPECT_EQ(QDir(Path("Attendance")).entryList({"*.corrupt"}, QDir::Files), QStringList());
    }
}

// A configuration change under a program that holds the cache would delete the file under it: the
// run fails before anything of the folder's state goes, and the next run, once the cache is free,
// makes the change.
TEST_F(CacheHolderTest, AConfigurationChangeLeavesTheStateWhileAnotherProgramHoldsTheCache) {
    for (OtherProgram::Hold hold : {OtherProgram::kReader, OtherProgram::kWriter}) {
        SCOPED_TRACE(OtherProgram::Name(hold));
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        EarlierRun(SavedState());
        const std::map<std::string, std::string> before = Folder();
        {
            OtherProgram other(Cache(), hold);
            const std::string failure = Failure([&] { writer.StartWriter(); });
            EXPECT_EQ(failure.rfind(CacheMessage(kLocked).toStdString(), 0), 0u) << failure;
        }
        EXPECT_EQ(Folder(), before);

        EXPECT_EQ(Failure([&] { writer.StartWriter(); }), "");
        EXPECT_FALSE(QFile::exists(Path("SchoolConfig.xml")));
        EXPECT_FALSE(QFile::exists(Path("Update 20260301090503.RDU")));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Cache())));
    }

    // A link in the cache file's place is no cache of another program: only the link goes, and the change
    // goes on.
    QDir(root).removeRecursively();
    EarlierRun(SavedState());
    QFile::remove(QString::fromStdString(Cache()));
    const QString elsewhere = dir.path() + "/elsewhere.db";
    WriteCache(elsewhere.toStdString(), 3);
    ASSERT_TRUE(QFile::link(elsewhere, QString::fromStdString(Cache())));
    {
        OtherProgram other(elsewhere.toStdString(), OtherProgram::kWriter);
        EXPECT_EQ(Failure([&] { writer.StartWriter(); }), "");
    }
    EXPECT_FALSE(QFileInfo(QString::fromStdString(Cache())).isSymLink());
    EXPECT_TRUE(QFile::exists(elsewhere));
    EXPECT_FALSE(QFile::exists(Path("SchoolConfig.xml")));
}

// A damaged cache is set aside only under its write lock: a program still reading the file keeps it
// where it is, and the run fails; without that program it goes aside as before.
TEST_F(CacheHolderTest, ADamagedCacheIsNotSetAsideUnderAReader) {
    FrozenClock clock(2026, 3, 5);
    EarlierRun(SavedState());
    DamageLastPage(QString::fromStdString(Cache()));
    const std::map<std::string, std::string> before = Folder();
    {
        OtherProgram other(Cache(), OtherProgram::kReader);
        SignalRecorder recorder(writer);
        const std::string failure = Failure([&] { writer.SetAttendanceDatabase(writer.GetRDEFolder()); });
        EXPECT_EQ(failure.rfind(CacheMessage(kLocked).toStdString(), 0), 0u) << failure;
        EXPECT_TRUE(recorder.With("warning\t").empty());
    }
    EXPECT_EQ(Folder(), before);

    SignalRecorder recorder(writer);
    EXPECT_EQ(Failure([&] { writer.SetAttendanceDatabase(writer.GetRDEFolder()); }), "");
    EXPECT_EQ(recorder.With("warning\tattendance\t").size(), 1u);
    EXPECT_EQ(QDir(Path("Attendance")).entryList({"*.corrupt"}, QDir::Files).size(), 1);
}

// The same holds for the global folder's cache, which a configuration change sets aside only once the
// import folder's state is gone: the look before the change takes its write lock as the set-aside will,
// so that a program that reads it or has a write pending there fails the change with the cache's true
// error while both folders are as they were. Once that program lets go, the change goes through and
// sets the cache aside. A program that holds it exclusively fails the look's check already.
TEST_F(CacheHolderTest, ADamagedGlobalCacheThatAnotherProgramHoldsFailsTheChangeBeforeAnythingGoes) {
    FrozenClock clock(2026, 3, 5);
    const QString global = dir.path() + "/global";
    const QString globalCache = global + "/Attendance/Attendance.db";
    QByteArray state = SavedState();
    state.replace("<GlobalFolder GlobalFolderValue=\"\"/>",
                  "<GlobalFolder GlobalFolderValue=\"" + QFile::encodeName(global) + "/\"/>");
    for (OtherProgram::Hold hold :
         {OtherProgram::kReader, OtherProgram::kPendingWriter, OtherProgram::kWriter}) {
        SCOPED_TRACE(OtherProgram::Name(hold));
        writer.DeleteAttendanceDatabase();
        QDir(root).removeRecursively();
        QDir(global).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(global + "/Attendance"));
        WriteCache(globalCache.toStdString(), 300);
        DamageLastPage(globalCache);
        EarlierRun(state);
        const std::map<std::string, std::string> before = Folder();
        const std::map<std::string, std::string> globalBefore = Folder(global);
        {
            OtherProgram other(globalCache.toStdString(), hold);
            SignalRecorder recorder(writer);
            const std::string failure = Failure([&] { writer.StartWriter(); });
            EXPECT_EQ(
                failure.rfind(("Attendance: The attendance cache " + globalCache + kLocked).toStdString(), 0),
                0u)
                << failure;
            EXPECT_TRUE(recorder.With("warning\t").empty());
        }
        EXPECT_TRUE(Folder() == before) << "the import folder changed";
        EXPECT_TRUE(Folder(global) == globalBefore) << "the global folder changed";

        SignalRecorder recorder(writer);
        EXPECT_EQ(Failure([&] { writer.StartWriter(); }), "");
        EXPECT_EQ(recorder.With("warning\tattendance\t").size(), 1u);
        EXPECT_EQ(QDir(global + "/Attendance").entryList({"*.corrupt"}, QDir::Files).size(), 1);
        EXPECT_FALSE(QFile::exists(Path("Update 20260301090503.RDU")));
    }
}

// A VFS over SQLite's default one that fails the reads of every file named Attendance.db (or only of
// those whose path holds a given part) from a byte offset on, as a disk that answers EIO for some of
// its sectors; other files read as ever.
class FailingReads {
public:
    FailingReads() {
        s_base = sqlite3_vfs_find(nullptr);
        s_vfs = *s_base;
        s_vfs.zName = "tvk-failing-reads";
        s_vfs.szOsFile = static_cast<int>(sizeof(File)) + s_base->szOsFile;
        s_vfs.xOpen = &Open;
        s_io = sqlite3_io_methods{};
        // Version 2: no memory-mapped reads, which would pass by xRead.
        s_io.iVersion = 2;
        s_io.xClose = [](sqlite3_file *f) { return Real(f)->pMethods->xClose(Real(f)); };
        s_io.xRead = &Read;
        s_io.xWrite = [](sqlite3_file *f, const void *b, int n, sqlite3_int64 o) {
            return Real(f)->pMethods->xWrite(Real(f), b, n, o);
        };
        s_io.xTruncate = [](sqlite3_file *f, sqlite3_int64 n) {
            return Real(f)->pMethods->xTruncate(Real(f), n);
        };
        s_io.xSync = [](sqlite3_file *f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
        s_io.xFileSize = [](sqlite3_file *f, sqlite3_int64 *n) {
            return Real(f)->pMethods->xFileSize(Real(f), n);
        };
        s_io.xLock = [](sqlite3_file *f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
        s_io.xUnlock = [](sqlite3_file *f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
        s_io.xCheckReservedLock = [](sqlite3_file *f, int *r) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
        };
        s_io.xFileControl = [](sqlite3_file *f, int op, void *a) {
            return Real(f)->pMethods->xFileControl(Real(f), op, a);
        };
        s_io.xSectorSize = [](sqlite3_file *f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        s_io.xDeviceCharacteristics = [](sqlite3_file *f) {
            return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
        };
        s_io.xShmMap = [](sqlite3_file *f, int p, int s, int e, void volatile **m) {
            return Real(f)->pMethods->xShmMap(Real(f), p, s, e, m);
        };
        s_io.xShmLock = [](sqlite3_file *f, int o, int n, int flags) {
            return Real(f)->pMethods->xShmLock(Real(f), o, n, flags);
        };
        s_io.xShmBarrier = [](sqlite3_file *f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
        s_io.xShmUnmap = [](sqlite3_file *f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); };
        sqlite3_vfs_register(&s_vfs, 1);
    }
    ~FailingReads() {
        Disarm();
        sqlite3_vfs_unregister(&s_vfs);
        sqlite3_vfs_register(s_base, 1);
    }
    FailingReads(const FailingReads &) = delete;
    FailingReads &operator=(const FailingReads &) = delete;

    // Files opened from then on whose path holds part fail; "" for every cache file.
    void FailFrom(sqlite3_int64 offset, const std::string &part = "") {
        s_failUnder = part;
        s_failFrom = offset;
    }
    void Disarm() { s_failFrom = -1; }

private:
    struct File {
        sqlite3_file base;
        bool cache;
    };
    static sqlite3_file *Real(sqlite3_file *f) {
        return reinterpret_cast<sqlite3_file *>(reinterpret_cast<File *>(f) + 1);
    }

    static int Open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags) {
        File *file = reinterpret_cast<File *>(f);
        file->base.pMethods = nullptr;
        const size_t length = name ? std::strlen(name) : 0;
        file->cache = length >= 14 && std::strcmp(name + length - 14, "/Attendance.db") == 0 &&
                      std::strstr(name, s_failUnder.c_str()) != nullptr;
        const int rc = s_base->xOpen(s_base, name, Real(f), flags, outFlags);
        if (Real(f)->pMethods)
            file->base.pMethods = &s_io;
        return rc;
    }
    static int Read(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
        const sqlite3_int64 from = s_failFrom;
        if (reinterpret_cast<File *>(f)->cache && from >= 0 && offset + amount > from)
            return SQLITE_IOERR_READ;
        return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
    }

    static inline sqlite3_vfs *s_base = nullptr;
    static inline sqlite3_vfs s_vfs{};
    static inline sqlite3_io_methods s_io{};
    // Read by the cache writer's thread too.
    static inline std::atomic<sqlite3_int64> s_failFrom{-1};
    static inline std::string s_failUnder;
};

// A cache whose pages cannot be read may be whole: the run fails with the cache's error and the
// folder keeps its state, the cache its rows, where the check at the open, the lock before a
// configuration change or the look at the global folder's cache, where the change goes on, met the
// failing read. Once the disk answers, the same run goes through.
TEST_F(CacheHolderTest, AReadThatFailsIsNoDamageAndLeavesTheCacheAsItWas) {
    FrozenClock clock(2026, 3, 5);
    const QString global = dir.path() + "/global";
    struct Case {
        const char *where;
        sqlite3_int64 failFrom; // the first byte that cannot be read
        const char *district;   // this run's; the stored one is D0
        const char *reason;     // how the failure's reason begins
        std::function<void(FakeRecordSource &)> run;
        bool global = false; // the state file names a global folder, whose cache fails to read
    };
    const Case cases[] = {
        {"the look at the global folder's cache before a configuration change, past its first page", 4096,
         "D1", "*** in database main ***", [](FakeRecordSource &w) { w.StartWriter(); }, true},
        {"the check of the cache when it opens, past the first page", 4096, "D0", "*** in database main ***",
         [](FakeRecordSource &w) { w.SetAttendanceDatabase(w.GetRDEFolder()); }},
        {"the lock before a configuration change removes the cache", 0, "D1", "Sql Error: disk I/O error",
         [](FakeRecordSource &w) { w.StartWriter(); }},
        // SQLite reads the file's header when it opens the file.
        {"the open of the cache, at its first read", 0, "D0", "Sql Error: disk I/O error",
         [](FakeRecordSource &w) { w.SetAttendanceDatabase(w.GetRDEFolder()); }},
        {"the attendance step, whose cache cannot be opened", 0, "D0", "Sql Error: disk I/O error",
         [](FakeRecordSource &w) {
             DeclareDailyReader(w);
             w.WriteAttendanceTable(MakeDate(2026, 3, 1), MakeDate(2026, 6, 1), RowFilter(), false);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        writer.DeleteAttendanceDatabase();
        QDir(root).removeRecursively();
        QDir(global).removeRecursively();
        QByteArray state = SavedState();
        const QString globalCache = global + "/Attendance/Attendance.db";
        if (c.global) {
            state.replace("<GlobalFolder GlobalFolderValue=\"\"/>",
                          "<GlobalFolder GlobalFolderValue=\"" + QFile::encodeName(global) + "/\"/>");
            ASSERT_TRUE(QDir().mkpath(global + "/Attendance"));
            WriteCache(globalCache.toStdString(), 300);
        }
        EarlierRun(state);
        writer.m_district = c.district;
        const std::map<std::string, std::string> before = Folder();
        const QByteArray globalBefore = ReadBytes(globalCache);
        SignalRecorder recorder(writer);
        {
            FailingReads disk;
            disk.FailFrom(c.failFrom, c.global ? "/global/" : "");
            const QString cache = c.global ? globalCache : Path("Attendance/Attendance.db");
            const std::string failure = Failure([&] { c.run(writer); });
            EXPECT_EQ(
                failure.rfind(
                    ("Attendance: The attendance cache " + cache + kUnreadable).toStdString() + c.reason, 0),
                0u)
                << failure;
        }
        EXPECT_EQ(ReadBytes(globalCache), globalBefore);
        // The run fails at the cache, not at each statement after it.
        for (const std::string &line : recorder.lines)
            EXPECT_EQ(line.find("db not open"), std::string::npos) << line;
        EXPECT_TRUE(recorder.With("warning\t").empty());
        EXPECT_EQ(Folder(), before);

        FailingReads disk;
        EXPECT_EQ(Failure([&] { c.run(writer); }), "");
        EXPECT_EQ(QDir(Path("Attendance")).entryList({"*.corrupt"}, QDir::Files), QStringList());
    }
}

// Another program holds the cache exclusively for most of the busy timeout, then keeps reading it:
// the check at the open waits until the reading starts, and the run's transaction only for what is
// left, so the run fails within one busy timeout in all. The waits run on a fake clock.
TEST_F(CacheHolderTest, TheWaitsOfARunForTheCacheTogetherTakeOneBusyTimeout) {
    FrozenClock clock(2026, 3, 5);
    writer.SetRows({{"S1", "03/05/2026", "E", "N"}});
    QDir().mkpath(Path("Attendance"));
    WriteCache(Cache(), 3);
    const QByteArray before = ReadBytes(QString::fromStdString(Cache()));

    long long now = 0;
    int waits = 0;
    bool reading = false;
    std::optional<OtherProgram> other;
    other.emplace(Cache(), OtherProgram::kWriter);
    writer.m_attDatabase.SetBusyTimeout(
        1000, [&] { return now; },
        [&](int ms) {
            ++waits;
            now += ms;
            if (now >= 800 && !reading) {
                reading = true;
                other.reset();
                other.emplace(Cache(), OtherProgram::kReader);
            }
        });
    bool switched = false;
    SignalRecorder recorder(writer);
    const std::string failure = Failure([&] {
        DeclareDailyReader(writer);
        switched = now >= 800;
        writer.WriteAttendanceTable(MakeDate(2026, 3, 1), MakeDate(2026, 6, 1), RowFilter(), false);
    });
    EXPECT_TRUE(switched) << "the check at the open did not wait for the writer";
    EXPECT_EQ(failure.rfind(CacheMessage(kLocked).toStdString() + "Sql Error: database is locked", 0), 0u)
        << failure;
    EXPECT_GE(now, 1000);
    EXPECT_LE(now, 1000 + 100) << "the run waited " << now << " ms in " << waits << " waits";
    other.reset();
    EXPECT_EQ(ReadBytes(QString::fromStdString(Cache())), before);
}

// A configuration change waits first at the look at the global folder's cache, which another program
// holds for 20 s, then at the lock of the import folder's cache, which a reader holds throughout: the
// second wait takes only what the first left of the one busy timeout, and the change fails at 30 s in
// all, at the import folder's cache. The waits run on a fake clock.
TEST_F(CacheHolderTest, TheLookAtTheGlobalCacheSharesTheChangesOneBusyTimeout) {
    const QString global = dir.path() + "/global";
    const std::string globalCache = (global + "/Attendance/Attendance.db").toStdString();
    QByteArray state = SavedState();
    state.replace("<GlobalFolder GlobalFolderValue=\"\"/>",
                  "<GlobalFolder GlobalFolderValue=\"" + QFile::encodeName(global) + "/\"/>");
    EarlierRun(state);
    ASSERT_TRUE(QDir().mkpath(global + "/Attendance"));
    WriteCache(globalCache, 3);
    const std::map<std::string, std::string> before = Folder();

    const long long kHeld = 20000, kTimeout = 30000;
    long long now = 0;
    std::optional<OtherProgram> globalHolder;
    globalHolder.emplace(globalCache, OtherProgram::kWriter);
    OtherProgram importReader(Cache(), OtherProgram::kReader);
    writer.m_attDatabase.SetBusyTimeout(
        int(kTimeout), [&] { return now; },
        [&](int ms) {
            now += ms;
            if (now >= kHeld)
                globalHolder.reset();
        });
    const std::string failure = Failure([&] { writer.StartWriter(); });
    EXPECT_FALSE(globalHolder.has_value()) << "the look did not wait for the global cache";
    EXPECT_EQ(failure.rfind(CacheMessage(kLocked).toStdString() + "Sql Error: database is locked", 0), 0u)
        << failure;
    EXPECT_GE(now, kTimeout);
    EXPECT_LE(now, kTimeout + 100) << "the change waited " << now << " ms";
    importReader.Release();
    EXPECT_EQ(Folder(), before);
}

// Switched masking gives every student and staff member a new key, and another data source other
// students, which reach the receiving system only through the table files: a run that writes no
// tables goes on only where the state file records that the table files were written with its masking
// and from its data source. Table files without that record are those of a full run that stopped or
// failed after its table step. A refused run leaves everything as it was; other settings change as
// before in such a run.
TEST_F(CacheHolderTest, AnAttendanceOnlyRunGoesOnOnlyUnderTheSettingsOfTheTableFiles) {
    enum State { kSaved, kNone, kIncomplete };
    enum Refusal { kGoesOn, kMasking, kSource, kUnrecorded };
    struct Case {
        const char *name;
        State state;
        bool tableFiles;
        const char *storedStudentMask;
        const char *studentMask, *staffMask;
        const char *district;
        const char *dsn;
        int flags;
        Refusal refusal;
    };
    const int att = RunFlag::kAttendance;
    const Case cases[] = {
        {"attendance only, students masked", kSaved, true, "", "Alt_Num", "", "D0", "TVKDSN", att, kMasking},
        {"attendance only, staff masked", kSaved, true, "", "", "Tea_Alt", "D0", "TVKDSN", att, kMasking},
        {"attendance only, masking switched off", kSaved, true, "Alt_Num", "", "", "D0", "TVKDSN", att,
         kMasking},
        {"attendance only, masking and district changed", kSaved, true, "", "Alt_Num", "", "D1", "TVKDSN",
         att, kMasking},
        {"attendance only, data source changed", kSaved, true, "", "", "", "D0", "OTHERDSN", att, kSource},
        {"attendance only, data source changed in case only", kSaved, true, "", "", "", "D0", "tvkdsn", att,
         kGoesOn},
        {"attendance only, district changed", kSaved, true, "", "", "", "D1", "TVKDSN", att, kGoesOn},
        {"attendance only, table files without a state file", kNone, true, "", "", "", "D0", "TVKDSN", att,
         kUnrecorded},
        {"attendance only, masked, table files without a state file", kNone, true, "", "Alt_Num", "", "D0",
         "TVKDSN", att, kUnrecorded},
        {"attendance only, table files with an incomplete state file", kIncomplete, true, "", "", "", "D0",
         "TVKDSN", att, kUnrecorded},
        {"attendance only, a folder without table files or state", kNone, false, "", "", "", "D0", "TVKDSN",
         att, kGoesOn},
        {"attendance only, masked, a folder without table files or state", kNone, false, "", "Alt_Num", "",
         "D0", "TVKDSN", att, kMasking},
        {"full run, students masked", kSaved, true, "", "Alt_Num", "", "D0", "TVKDSN", RunFlag::kAll,
         kGoesOn},
        {"full run, data source changed", kSaved, true, "", "", "", "D0", "OTHERDSN", RunFlag::kAll, kGoesOn},
        {"full run, table files without a state file", kNone, true, "", "", "", "D0", "TVKDSN", RunFlag::kAll,
         kGoesOn},
        {"tables only, students masked", kSaved, true, "", "Alt_Num", "", "D0", "TVKDSN", RunFlag::kTables,
         kGoesOn},
    };
    const char *const reasons[] = {nullptr, "The key masking (--maskstu, --maskstaff) differs",
                                   "The data source (--dsn) differs",
                                   "The import folder holds table files but no SchoolConfig.xml"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writer.DeleteAttendanceDatabase();
        QDir(root).removeRecursively();
        EarlierRun(SavedState(c.storedStudentMask));
        if (c.state == kNone) {
            QFile::remove(Path("SchoolConfig.xml"));
        } else if (c.state == kIncomplete) {
            QByteArray state = SavedState(c.storedStudentMask);
            state.replace("<LastDistrict LastDistrictValue=\"D0\"/>\r\n", "");
            WriteBytes(Path("SchoolConfig.xml"), state);
        }
        if (c.tableFiles) {
            WriteBytes(Path("Students.rxf"), "tables of an earlier run\r\n");
            WriteBytes(Path("TVK.RDE"), "master file of an earlier run\r\n");
        }
        const std::map<std::string, std::string> before = Folder();
        writer.m_studentMask = c.studentMask;
        writer.m_staffMask = c.staffMask;
        writer.m_district = c.district;
        writer.SetDataSource(c.dsn);
        writer.SetRunFlags(c.flags);

        const std::string failure = Failure([&] { writer.StartWriter(); });
        if (c.refusal != kGoesOn) {
            EXPECT_EQ(failure.rfind(reasons[c.refusal], 0), 0u) << failure;
            EXPECT_NE(failure.find("an attendance-only run (--att) does not do. Run a full extraction"),
                      std::string::npos)
                << failure;
            EXPECT_EQ(Folder(), before);
        } else {
            EXPECT_EQ(failure, "");
        }
    }
    writer.SetDataSource("TVKDSN");
}

} // namespace

namespace {

// A run that changes nothing still looks at the cache of the global folder it names, which only a
// change writes: with one open and a read of the cache's own record, it finds whether the rows there
// were written under another masking than its own (a table without a record counts as written
// unmasked; a damaged cache, whose record cannot be read, as another masking's). Only then does it
// drop the tables there, as a masking change would, setting a damaged cache aside; its own rows go
// to the import folder's cache. A cache held past the busy timeout fails the run before anything
// changes; one held by a reader does not stop it.
TEST_F(CacheHolderTest, ARunWithoutAChangeEmptiesAGlobalCacheOfAnotherMasking) {
    FrozenClock clock(2026, 3, 5);
    const QString global = dir.path() + "/global";
    const std::string globalCache = (global + "/Attendance/Attendance.db").toStdString();
    enum class Global { kNone, kRecorded, kUnrecorded, kDamaged };
    struct Case {
        const char *name;
        Global cache;
        const char *recordedMask; // of the students' keys
        const char *runMask;
        std::optional<OtherProgram::Hold> holder;
        bool dropped;
        bool fails;
    };
    const Case cases[] = {
        {"no cache there", Global::kNone, "", "", std::nullopt, false, false},
        {"tables under the run's masking", Global::kRecorded, "Alt_Num", "alt_num", std::nullopt, false,
         false},
        {"an earlier version's tables, an unmasked run", Global::kUnrecorded, "", "", std::nullopt, false,
         false},
        {"an earlier version's tables, a masked run", Global::kUnrecorded, "", "Alt_Num", std::nullopt, true,
         false},
        {"tables under the real keys, a masked run", Global::kRecorded, "", "Alt_Num", std::nullopt, true,
         false},
        {"tables under masked keys, an unmasked run", Global::kRecorded, "Alt_Num", "", std::nullopt, true,
         false},
        {"a damaged cache", Global::kDamaged, "", "", std::nullopt, true, false},
        {"tables under the run's masking, read by another program", Global::kRecorded, "", "",
         OtherProgram::kReader, false, false},
        {"tables under another masking, written by another program", Global::kRecorded, "", "Alt_Num",
         OtherProgram::kPendingWriter, false, true},
        {"tables under the run's masking, locked by another program", Global::kRecorded, "", "",
         OtherProgram::kWriter, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        QDir(global).removeRecursively();
        QDir().mkpath(global);
        QByteArray state = SavedState(c.runMask);
        state.replace("D0", "D1");
        state.replace("GlobalFolderValue=\"\"", "GlobalFolderValue=\"" + QFile::encodeName(global) + "/\"");
        WriteBytes(Path("SchoolConfig.xml"), state);
        if (c.cache != Global::kNone) {
            QDir().mkpath(global + "/Attendance");
            WriteCache(globalCache, 3);
            if (c.cache == Global::kRecorded) {
                sqlite::Database db;
                db.OpenWithPassphrase(globalCache.c_str(), nullptr, SQLITE_OPEN_READWRITE);
                db.Execute(CacheRecordSql("DAILY_ATT", "2026-03-01 08:00:00.000", "2026-03-02 08:00:00.000",
                                          c.recordedMask)
                               .c_str());
            }
            if (c.cache == Global::kDamaged) {
                QFile file(QString::fromStdString(globalCache));
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                file.write(QByteArray(100, '\xA5'));
            }
        }
        const std::map<std::string, std::string> before = Folder(global);

        FakeRecordSource run;
        SetUpRun(run);
        run.m_studentMask = c.runMask;
        SignalRecorder recorder(run);
        std::string failure;
        {
            std::unique_ptr<OtherProgram> other =
                c.holder ? std::make_unique<OtherProgram>(globalCache, *c.holder) : nullptr;
            failure = Failure([&] { run.StartWriter(); });
        }
        EXPECT_EQ(failure.empty(), !c.fails) << failure;
        if (c.fails) {
            EXPECT_NE(failure.find(" is locked by another program: "), std::string::npos) << failure;
        }
        const std::vector<std::string> informational = recorder.Logged(7);
        EXPECT_EQ(
            std::count(informational.begin(), informational.end(), "Bridge Configuration Did Not Change."),
            1);
        EXPECT_FALSE(run.m_attDatabase.IsOpen()) << "the run's own cache is the import folder's";
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Cache())));
        if (!c.dropped) {
            EXPECT_TRUE(Folder(global) == before) << "the global folder changed";
            continue;
        }
        EXPECT_EQ(testsupport::Sql(globalCache, "SELECT count(*) FROM sqlite_master WHERE name='DAILY_ATT'"),
                  (Rows{"0"}));
        EXPECT_EQ(QDir(global + "/Attendance").entryList({"Attendance.db.*.corrupt"}, QDir::Files).size(),
                  c.cache == Global::kDamaged ? 1 : 0);
    }
}

} // namespace

namespace {

using HolderProcess = testsupport::LockHolderProcess;

// The import folder of an earlier run of district D0 (of D1, for a run without a change) whose state
// file names the global folder, which holds a cache of rows written unmasked and recorded so.
class GlobalCacheHolderTest : public CacheHolderTest {
protected:
    QString Global() const { return dir.path() + "/global"; }
    QString GlobalCache() const { return Global() + "/Attendance/Attendance.db"; }

    void StageGlobalCache(bool change) {
        QDir(root).removeRecursively();
        QDir(Global()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Global() + "/Attendance"));
        QByteArray state = SavedState();
        if (!change)
            state.replace("D0", "D1");
        state.replace("GlobalFolderValue=\"\"", "GlobalFolderValue=\"" + QFile::encodeName(Global()) + "/\"");
        WriteBytes(Path("SchoolConfig.xml"), state);
        const std::string cache = GlobalCache().toStdString();
        WriteCache(cache, 300);
        sqlite::Database db;
        db.OpenWithPassphrase(cache.c_str(), nullptr, SQLITE_OPEN_READWRITE);
        db.Execute(
            CacheRecordSql("DAILY_ATT", "2026-03-01 08:00:00.000", "2026-03-02 08:00:00.000", "").c_str());
    }
};

// A damaged cache is set aside only where no other program holds it. SQLite reads a file's header
// under a shared lock, which a reader of another program shares, as does a writer whose write is still
// pending: the run asks the lock bytes themselves. A plain run that would set the global cache aside,
// and a change that would, fail with the cache locked by another program and leave both folders as
// they were; once the other program lets go, the next run sets the cache aside.
TEST_F(GlobalCacheHolderTest, ADamagedCacheThatAnotherProgramHoldsIsNotSetAside) {
    FrozenClock clock(2026, 3, 5);
    const QString global = Global();
    const QString cache = GlobalCache();
    struct Damage {
        const char *name;
        std::function<void()> make;
    };
    const Damage damages[] = {
        {"its header overwritten",
         [&] {
             QFile file(cache);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write(QByteArray(100, '\xA5'));
         }},
        {"cut short",
         [&] {
             QFile file(cache);
             ASSERT_TRUE(file.resize(file.size() / 2));
         }},
    };
    const HolderProcess::Hold holds[] = {HolderProcess::kReader, HolderProcess::kSharedLock,
                                         HolderProcess::kSharedLockWithPendingWrite};
    for (const bool change : {false, true}) {
        for (const Damage &damage : damages) {
            for (const HolderProcess::Hold hold : holds) {
                SCOPED_TRACE(std::string(change ? "a change, " : "a plain run, ") + damage.name +
                             ", held by " + HolderProcess::Name(hold));
                StageGlobalCache(change);
                auto other = std::make_unique<HolderProcess>(cache.toStdString(), hold);
                damage.make();
                const std::map<std::string, std::string> before = Folder();
                const std::map<std::string, std::string> globalBefore = Folder(global);

                FakeRecordSource run;
                SetUpRun(run);
                const std::string failure = Failure([&] { run.StartWriter(); });
                const std::string locked = ("Attendance: The attendance cache " + cache +
                                            " is locked by another program: It is damaged (")
                                               .toStdString();
                EXPECT_NE(failure.find(locked), std::string::npos) << failure;
                EXPECT_NE(failure.find("), and it is set aside only once no other program holds it."),
                          std::string::npos)
                    << failure;
                EXPECT_EQ(Folder(), before) << "the import folder changed";
                EXPECT_EQ(Folder(global), globalBefore) << "the global folder changed";

                other.reset();
                FakeRecordSource next;
                SetUpRun(next);
                EXPECT_EQ(Failure([&] { next.StartWriter(); }), "");
                EXPECT_EQ(
                    QDir(global + "/Attendance").entryList({"Attendance.db.*.corrupt"}, QDir::Files).size(),
                    1);
            }
        }
    }
}

// The look at the global cache reads its record through a connection for reading only; a journal
// that a writer left behind when it stopped part-way is rolled back first, which only a connection
// that may write does: the look reopens the cache so, and the run goes on with the cache whole.
TEST_F(GlobalCacheHolderTest, TheLookAtTheGlobalCacheRollsBackAJournalLeftBehind) {
    FrozenClock clock(2026, 3, 5);
    const std::string cache = GlobalCache().toStdString();
    StageGlobalCache(false);
    // A writer that stops in the middle of its transaction, its changes already in the file.
    const pid_t writer = ::fork();
    if (writer == 0) {
        sqlite3 *db = nullptr;
        sqlite3_open(cache.c_str(), &db);
        sqlite3_exec(db, "PRAGMA cache_size=1; BEGIN; DELETE FROM DAILY_ATT;", nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_GT(QFileInfo(QString::fromStdString(cache + "-journal")).size(), 0) << "no journal was left";

    FakeRecordSource run;
    SetUpRun(run);
    EXPECT_EQ(Failure([&] { run.StartWriter(); }), "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(cache + "-journal")));
    EXPECT_EQ(testsupport::Sql(cache, "SELECT count(*) FROM DAILY_ATT"), (Rows{"300"}));
}

} // namespace

namespace {

// Every file of a folder with its bytes, but the -shm files: SQLite writes its readers' marks there
// whenever it reads a cache in WAL mode.
std::map<std::string, std::string> WithoutShm(std::map<std::string, std::string> files) {
    for (auto it = files.begin(); it != files.end();)
        it = it->first.size() > 4 && it->first.compare(it->first.size() - 4, 4, "-shm") == 0 ? files.erase(it)
                                                                                             : std::next(it);
    return files;
}

// A cache in WAL mode, as the consumer's SQLite may leave it, gets a garbage page while another
// program's reader is inside a read transaction. SQLite gives the write lock beside such a reader, so
// the run asks the lock bytes themselves: a masked plain run that would set the global cache aside,
// an unmasked change that would, and a plain run at the import folder's own cache fail with the cache
// locked by another program and leave both folders as they were; once the reader lets go, the next
// run sets the cache aside.
TEST_F(GlobalCacheHolderTest, ADamagedCacheInWalModeThatAnotherProgramReadsIsNotSetAside) {
    FrozenClock clock(2026, 3, 5);
    struct Case {
        const char *name;
        bool change;
        bool global;
        const char *mask;
    };
    const Case cases[] = {
        {"a masked plain run", false, true, "Alt_Num"},
        {"an unmasked change", true, true, ""},
        {"a plain run at the import folder's cache", false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StageGlobalCache(c.change);
        if (!c.global) {
            QByteArray state = SavedState();
            state.replace("D0", "D1");
            WriteBytes(Path("SchoolConfig.xml"), state);
            ASSERT_TRUE(QDir().mkpath(Path("Attendance")));
            WriteCache(Cache(), 300);
        } else if (*c.mask) {
            QByteArray state = ReadBytes(Path("SchoolConfig.xml"));
            state.replace("LastMaskStudentsValue=\"\"",
                          "LastMaskStudentsValue=\"" + QByteArray(c.mask) + "\"");
            WriteBytes(Path("SchoolConfig.xml"), state);
        }
        const QString cache = c.global ? GlobalCache() : QString::fromStdString(Cache());
        ASSERT_EQ(testsupport::Sql(cache.toStdString(), "PRAGMA journal_mode=WAL"), (Rows{"wal"}));
        auto other = std::make_unique<HolderProcess>(cache.toStdString(), HolderProcess::kReader);
        ASSERT_TRUE(QFile::exists(cache + "-shm"));
        DamageLastPage(cache);
        const std::map<std::string, std::string> before = WithoutShm(Folder());
        const std::map<std::string, std::string> globalBefore = WithoutShm(Folder(Global()));

        FakeRecordSource run;
        SetUpRun(run);
        run.m_studentMask = c.mask;
        SignalRecorder recorder(run);
        const std::string failure = Failure([&] {
            run.StartWriter();
            run.SetAttendanceDatabase(run.GetRDEFolder());
        });
        EXPECT_EQ(failure.rfind(("Attendance: The attendance cache " + cache +
                                 " is locked by another program: It is damaged (")
                                    .toStdString(),
                                0),
                  0u)
            << failure;
        EXPECT_NE(failure.find("), and it is set aside only once no other program holds it."),
                  std::string::npos)
            << failure;
        EXPECT_TRUE(recorder.With("warning\t").empty());
        EXPECT_EQ(WithoutShm(Folder()), before) << "the import folder changed";
        EXPECT_EQ(WithoutShm(Folder(Global())), globalBefore) << "the global folder changed";

        other.reset();
        FakeRecordSource next;
        SetUpRun(next);
        next.m_studentMask = c.mask;
        EXPECT_EQ(Failure([&] {
                      next.StartWriter();
                      next.SetAttendanceDatabase(next.GetRDEFolder());
                  }),
                  "");
        const QString folder = QFileInfo(cache).path();
        EXPECT_EQ(QDir(folder).entryList({"Attendance.db.*.corrupt"}, QDir::Files).size(), 1);
        next.DeleteAttendanceDatabase();
    }
}

// A configuration change removes the import folder's cache under its write lock, which SQLite gives in
// WAL mode beside another program's reader: a change that met such a reader, the cache whole or with a
// garbage page where the lock does not read, fails with the cache locked by another program and leaves
// the folder as it was.
TEST_F(CacheHolderTest, AChangeRemovesNoCacheInWalModeThatAnotherProgramReads) {
    FrozenClock clock(2026, 3, 5);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a damaged cache" : "a whole cache");
        QDir(root).removeRecursively();
        EarlierRun(SavedState());
        ASSERT_EQ(testsupport::Sql(Cache(), "PRAGMA journal_mode=WAL"), (Rows{"wal"}));
        auto other = std::make_unique<HolderProcess>(Cache(), HolderProcess::kReader);
        ASSERT_TRUE(QFile::exists(QString::fromStdString(Cache()) + "-shm"));
        if (damaged)
            DamageLastPage(QString::fromStdString(Cache()));
        const std::map<std::string, std::string> before = WithoutShm(Folder());

        FakeRecordSource run;
        SetUpRun(run);
        const std::string failure = Failure([&] { run.StartWriter(); });
        EXPECT_NE(failure.find(CacheMessage(kLocked).toStdString()), std::string::npos) << failure;
        EXPECT_EQ(WithoutShm(Folder()), before) << "the import folder changed";
    }
}

} // namespace
