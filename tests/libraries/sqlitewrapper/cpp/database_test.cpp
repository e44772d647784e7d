// The SQLite wrapper against a real SQLite database in a temporary folder: opening, executing,
// querying, binding, and the exact texts, codes and classes of its errors.
#include "libraries/core/md5.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"

#include "support/filetestfolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>

namespace {

// Read-write is 2 and create is 4. Tests that pass a bare 2 want read-write without creating a
// missing file.
const int kReadWriteCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; // 6, as the cache is opened

class SqliteTest : public FileTestFolder {
protected:
    // Opens db on name and fills table t with the rows (1, 'one'), (2, 'two'), (3, NULL).
    void OpenWithRows(sqlite::Database &db, const char *name = "test.db") {
        db.OpenWithPassphrase(P(name).c_str(), nullptr, kReadWriteCreate);
        // The tests rely on this schema. INTEGER PRIMARY KEY makes id the rowid, which takes only
        // integers, UNIQUE on Name lets a second 'one' fail, and the NULL in row 3 serves the
        // checks for null columns. All three rows share one flag, so an update of the whole table
        // reports 3.
        db.Execute("CREATE TABLE t(id INTEGER PRIMARY KEY, Name TEXT UNIQUE, flag TEXT);"
                   "INSERT INTO t VALUES(1, 'one', 'n');"
                   "INSERT INTO t VALUES(2, 'two', 'n');"
                   "INSERT INTO t VALUES(3, NULL, 'n');");
    }
};

// Runs body, expects a sqlite::SqlError of exactly the class E, and returns a copy of it.
template <class E, class Body> sqlite::SqlError Expect(Body body) {
    // Catching by the base class and comparing typeid tells the exact class, where catching E
    // itself would also accept classes derived from it. The returned copy is a plain SqlError, so
    // callers can check its code and texts but no longer its class. On a wrong or missing
    // exception the failure is recorded and a dummy error returned, so the test runs on.
    try {
        body();
    } catch (const sqlite::SqlError &e) {
        EXPECT_EQ(typeid(E), typeid(e)) << e.what();
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "other exception: " << e.what();
        return sqlite::SqlError("", "", 0, nullptr, nullptr);
    }
    ADD_FAILURE() << "nothing thrown";
    return sqlite::SqlError("", "", 0, nullptr, nullptr);
}

TEST(SqlError, ClassFollowsThePrimaryResultCode) {
    // SQLite keeps the primary code in the low 8 bits of an extended one: SQLITE_BUSY_SNAPSHOT is
    // 517, and 517 & 0xFF is 5, SQLITE_BUSY. Codes without a class of their own, among them -1,
    // give the plain SqlError.
    struct Case {
        int code;
        const std::type_info &type;
    };
    const Case cases[] = {
        {SQLITE_PERM, typeid(sqlite::PermError)},
        {SQLITE_ABORT, typeid(sqlite::AbortError)},
        {SQLITE_ABORT_ROLLBACK, typeid(sqlite::AbortError)},
        {SQLITE_BUSY, typeid(sqlite::BusyError)},
        {SQLITE_BUSY_SNAPSHOT, typeid(sqlite::BusyError)},
        {SQLITE_IOERR, typeid(sqlite::IOError)},
        {SQLITE_IOERR_READ, typeid(sqlite::IOError)},
        {SQLITE_MISMATCH, typeid(sqlite::DataTypeMismatchError)},
        {SQLITE_ERROR, typeid(sqlite::SqlError)},
        {SQLITE_CONSTRAINT_UNIQUE, typeid(sqlite::SqlError)},
        {SQLITE_CANTOPEN, typeid(sqlite::SqlError)},
        {-1, typeid(sqlite::SqlError)},
    };
    for (const Case &c : cases) {
        try {
            sqlite::ThrowError(c.code, "where", "sqlite says", "caller says");
            ADD_FAILURE() << "nothing thrown for " << c.code;
        } catch (const sqlite::SqlError &e) {
            EXPECT_EQ(c.type, typeid(e)) << "code " << c.code;
            // The class follows the primary code, but the error keeps the full code it was thrown
            // with.
            EXPECT_EQ(c.code, e.GetCode());
            EXPECT_STREQ("Sql Error: sqlite says (caller says) (where)", e.what());
        }
    }
}

TEST(SqlError, MissingTextsPrintAsNothing) {
    sqlite::SqlError e = Expect<sqlite::SqlError>([] { sqlite::ThrowError(-1, nullptr, nullptr, ""); });
    // The two blanks after the colon are right: the absent SQLite message leaves nothing between
    // them.
    EXPECT_STREQ("Sql Error:  () ()", e.what());
    EXPECT_STREQ("", e.Where());
    EXPECT_STREQ("", e.ErrorMessage());
    EXPECT_STREQ("", e.Message());
    // The detail is null when SQLite gave no message; otherwise it points at the message text, as
    // the next test shows.
    EXPECT_EQ(nullptr, e.GetDetail());
}

TEST(SqlError, CopiesOwnTheirTexts) {
    // The original lives on the heap so that it can be deleted before the copy is read; a copy
    // that only shared pointers would then read freed memory.
    sqlite::SqlError *original =
        new sqlite::BusyError("text", "sqlite::X::Y", 5, "database is locked", "failed");
    sqlite::SqlError copy(*original);
    EXPECT_STREQ("database is locked", static_cast<const char *>(original->GetDetail()));
    delete original;
    EXPECT_STREQ("text", copy.what());
    EXPECT_STREQ("sqlite::X::Y", copy.Where());
    EXPECT_STREQ("database is locked", copy.ErrorMessage());
    EXPECT_STREQ("failed", copy.Message());
    // The detail must point into the copy's own message. Copied as a bare pointer, it would still
    // point at the text of the deleted original.
    EXPECT_EQ(static_cast<const void *>(copy.ErrorMessage()), copy.GetDetail());
    EXPECT_EQ(5, copy.GetCode());

    sqlite::SqlError assigned("other", nullptr, 1, nullptr, nullptr);
    // Assignment has to replace texts that were null before and to set the detail anew, just as
    // copying does.
    assigned = copy;
    EXPECT_STREQ("sqlite::X::Y", assigned.Where());
    EXPECT_EQ(static_cast<const void *>(assigned.ErrorMessage()), assigned.GetDetail());
}

// The reason of a failed open is read before the half-opened handle goes: SQLite's message and the
// failed system call's error.
TEST_F(SqliteTest, OpeningInAMissingFolderFailsWithCantOpenAndItsReason) {
    // The create flag makes a missing file but no missing folder, so this open fails even though
    // it may create.
    std::string path = P("missing/test.db");
    sqlite::Database db;
    sqlite::SqlError e =
        Expect<sqlite::SqlError>([&] { db.Open(path.c_str(), sqlite::KeyFromPassphrase(""), 6); });
    EXPECT_EQ(SQLITE_CANTOPEN, e.GetCode());
    // The text after SQLite's message is that of the failed system call, and the path stands where
    // the caller's message goes.
    EXPECT_EQ("Sql Error: unable to open database file: No such file or directory (" + path +
                  ") (sqlite::Database::Open)",
              e.what());
    EXPECT_STREQ("sqlite::Database::Open", e.Where());
    EXPECT_STREQ(path.c_str(), e.Message());
    EXPECT_FALSE(db.IsOpen());
}

// A VFS over the default one that opens every main database read-only, as the default VFS does
// when the system refuses to open the file for writing (a file of another user, mode 644).
class ReadOnlyOpens {
public:
    // Every VFS method is copied from the default one, and only the name and xOpen are replaced.
    // SQLite takes a plain C function there, so the lambda can capture nothing and finds the
    // default VFS through the static member.
    ReadOnlyOpens() {
        s_base = sqlite3_vfs_find(nullptr);
        m_vfs = *s_base;
        m_vfs.zName = "tvk-read-only-opens";
        m_vfs.xOpen = [](sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *out) {
            // Only the main database asked for read-write is changed: 0x102 (main database,
            // read-write) becomes 0x101 (main database, read-only). Journals and read-only opens
            // pass through as they came.
            if ((flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE))
                flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
            // The default VFS gets itself as the first argument, not this copy. Through out it
            // reports the mode really used, which is how SQLite learns that the database is
            // read-only.
            return s_base->xOpen(s_base, name, file, flags, out);
        };
        // The 1 makes this the default VFS, so opens that name no VFS go through it.
        sqlite3_vfs_register(&m_vfs, 1);
    }
    // SQLite keeps the address of m_vfs, so it is unregistered before the member goes. Registering
    // the base again with 1 only makes it the default once more.
    ~ReadOnlyOpens() {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(s_base, 1);
    }
    // A copy would have an m_vfs that was never registered, and its destructor would still change
    // the default VFS.
    ReadOnlyOpens(const ReadOnlyOpens &) = delete;
    ReadOnlyOpens &operator=(const ReadOnlyOpens &) = delete;

private:
    static inline sqlite3_vfs *s_base = nullptr;
    sqlite3_vfs m_vfs{};
};

// A database asked for read-write that opens only read-only would fail at its first write; it is
// refused at the open, and the same file still opens when reading is all that is asked.
TEST_F(SqliteTest, AReadWriteOpenThatGetsOnlyReadingIsRefused) {
    const std::string path = P("test.db");
    {
        // The file is made and closed in a scope of its own while the normal VFS is in place, as
        // it could not be written afterwards.
        sqlite::Database db;
        OpenWithRows(db);
    }
    // Declared before db so that it is destroyed after it: an open connection keeps using the VFS
    // it was opened with.
    ReadOnlyOpens readOnly;
    sqlite::Database db;
    // SQLite reports success for such an open, so the refusal and its text come from the wrapper.
    sqlite::SqlError e = Expect<sqlite::SqlError>([&] { db.OpenWithPassphrase(path.c_str(), nullptr, 2); });
    EXPECT_EQ(SQLITE_READONLY, e.GetCode());
    EXPECT_EQ("Sql Error: the file could be opened for reading only (" + path + ") (sqlite::Database::Open)",
              e.what());
    EXPECT_FALSE(db.IsOpen());

    db.OpenWithPassphrase(path.c_str(), nullptr, SQLITE_OPEN_READONLY);
    sqlite::Query q(db, "SELECT count(*) FROM t");
    ASSERT_TRUE(q.Step());
    EXPECT_STREQ("3", q.StringColumn(0));
}

// Busy waits on a fake clock: each sleep moves the time on by what was asked, and may let the other
// program change its hold at a chosen time.
struct FakeWaits {
    long long now = 0;
    int sleeps = 0;
    std::function<void(long long)> atTime = [](long long) {};
    sqlite::WaitBudget::Clock Clock() {
        // The clock reads the member at each call, so the time a sleep adds counts from the next
        // look at it.
        return [this] { return now; };
    }
    sqlite::WaitBudget::Sleep Sleep() {
        return [this](int ms) {
            ++sleeps;
            now += ms;
            // Called after the time has moved and before the sleep returns, so a lock changed here
            // is what the next attempt meets.
            atTime(now);
        };
    }
};

// Another program's hold on a file: an exclusive transaction, or a read transaction.
class Hold {
public:
    // The hold uses the SQLite functions directly, with a connection of its own and no busy
    // handling, so it never uses up the time budget under test.
    explicit Hold(const std::string &path) { EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &m_db)); }
    ~Hold() {
        Release();
        sqlite3_close(m_db);
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    void Exclusive() { Run("BEGIN EXCLUSIVE"); }
    // BEGIN alone takes no lock. The SELECT takes the shared one, and the open transaction keeps
    // it after the SELECT has ended.
    void Reading() { Run("BEGIN; SELECT count(*) FROM t"); }
    // COMMIT fails when no transaction is open. That result is ignored, so a second release does
    // no harm, such as the destructor's after an explicit one.
    void Release() { sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); }

private:
    void Run(const char *sql) {
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr)) << sqlite3_errmsg(m_db);
    }
    sqlite3 *m_db = nullptr;
};

// The busy timeout bounds every wait of a connection together, and of the connections that share
// it: what one wait took, the next one does not get again.
TEST_F(SqliteTest, TheBusyTimeoutBoundsAllWaitsTogether) {
    sqlite::Database db;
    OpenWithRows(db);
    FakeWaits time;
    db.SetBusyTimeout(1000, time.Clock(), time.Sleep());
    EXPECT_EQ(1000, db.RemainingBusyTimeout());

    // Held exclusively until 700 ms, then read: the read waits until 700 ms, and the write that
    // follows gets only the rest.
    Hold other(P("test.db"));
    other.Exclusive();
    // The callback runs after each sleep; the flag lets the change of hold happen only once.
    bool switched = false;
    time.atTime = [&](long long now) {
        if (!switched && now >= 700) {
            switched = true;
            // The exclusive transaction has to end first, since SQLite allows no BEGIN inside an
            // open transaction.
            other.Release();
            other.Reading();
        }
    };
    sqlite::Query read(db, "SELECT count(*) FROM t");
    ASSERT_TRUE(read.Step());
    EXPECT_STREQ("3", read.StringColumn(0));
    // Once the statement is finalized db holds no lock itself, so only the other program's read
    // transaction stands in the way of the exclusive one below.
    read.Finalize();
    EXPECT_GE(time.now, 700);
    EXPECT_LT(time.now, 1000);

    // The read used at least 700 of the 1000 ms, so at most 300 are left. With a fresh timeout for
    // each wait, this would fail only near 1700 and break the upper bound below.
    sqlite::SqlError e = Expect<sqlite::BusyError>([&] { db.Execute("BEGIN EXCLUSIVE"); });
    EXPECT_EQ(SQLITE_BUSY, e.PrimaryCode());
    EXPECT_GE(time.now, 1000);
    EXPECT_LE(time.now, 1000 + 100) << "a wait outlasted the timeout by more than one step";
    // The last sleep may carry the clock past the limit, yet the remaining time is 0 and not
    // negative.
    EXPECT_EQ(0, db.RemainingBusyTimeout());

    // A connection that shares the waits finds nothing left and fails at once; without the hold it
    // needs no wait at all.
    sqlite::Database second;
    second.ShareBusyTimeout(db);
    second.OpenWithPassphrase(P("test.db").c_str(), nullptr, kReadWriteCreate);
    // An unchanged count proves that the second connection did not sleep even once before it
    // failed.
    const int sleeps = time.sleeps;
    Expect<sqlite::BusyError>([&] { second.Execute("BEGIN EXCLUSIVE"); });
    EXPECT_EQ(sleeps, time.sleeps);
    other.Release();
    // An exhausted budget only forbids waiting: a lock that is free is still granted at once. The
    // result is 0 because no row changes.
    EXPECT_EQ(0, second.Execute("BEGIN EXCLUSIVE; COMMIT"));

    // Restarted, the budget is whole again for both.
    other.Exclusive();
    // Restarted through db but read through second, which shows that both use one budget and not
    // copies of it.
    db.RestartBusyTimeout();
    EXPECT_EQ(1000, second.RemainingBusyTimeout());
    // The fake clock is never set back, so the new wait is measured from here.
    const long long restarted = time.now;
    Expect<sqlite::BusyError>([&] { second.Execute("BEGIN EXCLUSIVE"); });
    EXPECT_GE(time.now - restarted, 1000);
    EXPECT_LE(time.now - restarted, 1000 + 100);
}

TEST_F(SqliteTest, AKeyIsRefusedAndNothingIsWritten) {
    std::string path = P("secret.db");
    sqlite::Database db;
    sqlite::SqlError e = Expect<sqlite::SqlError>(
        [&] { db.OpenWithPassphrase(path.c_str(), "passphrase", kReadWriteCreate); });
    // The code -1 marks an error raised by the wrapper and not by SQLite.
    EXPECT_EQ(-1, e.GetCode());
    EXPECT_STREQ("sqlite::Database::Open", e.Where());
    EXPECT_NE(nullptr, std::strstr(e.what(), "encryption is not available"));
    EXPECT_FALSE(db.IsOpen());
    // No file on disk means the key was refused before the open that would have created it.
    EXPECT_FALSE(OnDisk("secret.db"));

    // An open database is left as it was by a refused key.
    OpenWithRows(db);
    // A successful open closes the database that was open before. The key must therefore be
    // checked ahead of that close, or a refused call would cost the caller the working connection.
    Expect<sqlite::SqlError>([&] { db.OpenWithPassphrase(path.c_str(), "passphrase", kReadWriteCreate); });
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(3, db.Execute("UPDATE t SET flag = 'y'"));
}

TEST(KeyFromPassphrase, IsTheMd5OfThePassphrase) {
    sqlite::Key key = sqlite::KeyFromPassphrase("abc");
    EXPECT_EQ(16, key.length);
    // The digest is computed separately from the three bytes of "abc" and must equal the key's 16
    // bytes.
    unsigned char digest[16];
    Md5::Digest("abc", 3, digest);
    EXPECT_EQ(0, std::memcmp(digest, key.bytes, 16));
    for (const char *none : {static_cast<const char *>(nullptr), ""}) {
        key = sqlite::KeyFromPassphrase(none);
        EXPECT_EQ(0, key.length);
        for (unsigned char b : key.bytes)
            EXPECT_EQ(0, b);
    }
}

TEST_F(SqliteTest, ExecuteReturnsTheRowsChanged) {
    sqlite::Database db;
    OpenWithRows(db);
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(P("test.db"), db.GetPath());
    EXPECT_EQ(3, db.Execute("UPDATE t SET flag = 'y'"));
    EXPECT_EQ(1, db.ExecuteF("UPDATE t SET flag = 'z' WHERE id = %d", 2));
    // A statement that matches nothing gives 0, not the count left by the one before it.
    EXPECT_EQ(0, db.Execute("UPDATE t SET flag = 'y' WHERE id = 99"));
}

TEST_F(SqliteTest, ExecuteFQuotesWithSqlitesFormatter) {
    sqlite::Database db;
    OpenWithRows(db);
    const char *hostile = "x'); DROP TABLE t; --";
    // %q doubles the quotes inside a text and expects the caller's own quotes around it. %Q adds
    // the quotes itself and writes NULL for a null pointer, so it stands bare.
    EXPECT_EQ(1,
              db.ExecuteF("INSERT INTO t VALUES(4, '%q', %Q)", hostile, static_cast<const char *>(nullptr)));
    sqlite::Query q(db);
    q.PrepareF("SELECT name, flag FROM t WHERE name = %Q", hostile);
    ASSERT_TRUE(q.Step());
    EXPECT_STREQ(hostile, q.StringColumn("name"));
    EXPECT_EQ(nullptr, q.StringColumn("flag"));
    EXPECT_FALSE(q.Step());
}

TEST_F(SqliteTest, ExecuteErrors) {
    sqlite::Database db;
    // No handle exists yet, so there is no SQLite message and the first part of the text stays
    // empty.
    sqlite::SqlError e = Expect<sqlite::SqlError>([&] { db.Execute("SELECT 1"); });
    EXPECT_EQ(-1, e.GetCode());
    EXPECT_STREQ("Sql Error:  (db not open) (sqlite::Database::Execute)", e.what());

    OpenWithRows(db);
    e = Expect<sqlite::SqlError>([&] { db.Execute("SELEC 1"); });
    EXPECT_EQ(SQLITE_ERROR, e.GetCode());
    // Execute passes SQLite's message as the caller's text too, which is why it appears twice.
    EXPECT_STREQ(
        "Sql Error: near \"SELEC\": syntax error (near \"SELEC\": syntax error) (sqlite::Database::Execute)",
        e.what());

    e = Expect<sqlite::SqlError>([&] { db.Execute("INSERT INTO t VALUES(1, 'again', 'n')"); });
    // GetCode gives the extended code 1555, which is 19 + 6 * 256; PrimaryCode cuts it down to 19,
    // SQLITE_CONSTRAINT.
    EXPECT_EQ(SQLITE_CONSTRAINT_PRIMARYKEY, e.GetCode());
    EXPECT_EQ(SQLITE_CONSTRAINT, e.PrimaryCode());

    // In an ordinary column SQLite would store 'abc' whatever the declared type; only the rowid
    // column refuses it as a mismatch.
    e = Expect<sqlite::DataTypeMismatchError>([&] { db.Execute("INSERT INTO t VALUES('abc', 'x', 'n')"); });
    EXPECT_EQ(SQLITE_MISMATCH, e.GetCode());
    EXPECT_STREQ("Sql Error: datatype mismatch (datatype mismatch) (sqlite::Database::Execute)", e.what());
}

TEST_F(SqliteTest, OpeningAnOpenDatabaseClosesItFirst) {
    sqlite::Database db;
    OpenWithRows(db, "first.db");
    db.OpenWithPassphrase(P("second.db").c_str(), nullptr, kReadWriteCreate);
    EXPECT_EQ(P("second.db"), db.GetPath());
    Expect<sqlite::SqlError>([&] { db.Execute("SELECT * FROM t"); }); // a new, empty database

    // Opened without the create flag, the first file still has its three rows, so the switch away
    // from it lost nothing.
    db.OpenWithPassphrase(P("first.db").c_str(), nullptr, SQLITE_OPEN_READWRITE);
    EXPECT_EQ(3, db.Execute("UPDATE t SET flag = 'y'"));
}

TEST_F(SqliteTest, ColumnsAreFoundByNameInAnyCase) {
    sqlite::Database db;
    OpenWithRows(db);
    sqlite::Query q(db);
    q.PrepareF("SELECT id, Name FROM t ORDER BY id");
    EXPECT_STREQ("SELECT id, Name FROM t ORDER BY id", q.GetSql());
    // Column indexes start at 0, so Name is 1. Given null, find_column answers -1 and does not
    // throw.
    EXPECT_EQ(1, q.find_column("NAME"));
    EXPECT_EQ(0, q.FindColumn("ID"));
    EXPECT_EQ(-1, q.find_column(nullptr));
    ASSERT_TRUE(q.Step());
    EXPECT_STREQ("one", q.StringColumn("name"));
    EXPECT_STREQ("1", q.StringColumn("Id"));
    ASSERT_TRUE(q.Step());
    EXPECT_STREQ("two", q.StringColumn("NAME"));
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(nullptr, q.StringColumn("name"));

    // The error names FindColumn because StringColumn looks up the name through it.
    sqlite::SqlError e = Expect<sqlite::SqlError>([&] { q.StringColumn("nope"); });
    EXPECT_EQ(-1, e.GetCode());
    EXPECT_STREQ("Sql Error:  (Request for non-existent column \"nope\") (sqlite::Query::FindColumn)",
                 e.what());

    // After the last row the statement still exists but has no current row. That gives another
    // error than a missing statement, and Finalize is still allowed.
    EXPECT_FALSE(q.Step());
    e = Expect<sqlite::SqlError>([&] { q.StringColumn("name"); });
    EXPECT_STREQ("Sql Error:  (No current row) (sqlite::Query::StringColumn)", e.what());
    q.Finalize();
}

TEST_F(SqliteTest, PrepareErrors) {
    sqlite::Database db;
    // The query is made while the database is closed and used again once it is open, so it must
    // look up the handle at each prepare and not keep the one from its construction.
    sqlite::Query q(db);
    sqlite::SqlError e = Expect<sqlite::SqlError>([&] { q.Prepare("SELECT 1"); });
    EXPECT_STREQ("Sql Error:  (No database) (sqlite::QueryImp::prepare)", e.what());
    EXPECT_EQ(-1, e.GetCode());

    OpenWithRows(db);
    for (const char *empty : {"", "   ", "-- only a comment", "/* %s */"}) {
        e = Expect<sqlite::SqlError>([&] { q.PrepareF(empty, "x"); });
        EXPECT_EQ(SQLITE_DONE, e.GetCode()) << "\"" << empty << "\"";
        EXPECT_STREQ("Sql Error:  (no statement to prepare) (sqlite::Query::Prepare)", e.what());
    }
    e = Expect<sqlite::SqlError>([&] { q.Prepare("SELECT * FROM missing"); });
    EXPECT_EQ(SQLITE_ERROR, e.GetCode());
    EXPECT_STREQ("Sql Error: no such table: missing (failed) (sqlite::QueryImp::prepare)", e.what());

    // Only the first statement of a text runs.
    q.Prepare("UPDATE t SET flag = 'a'; UPDATE t SET flag = 'b'");
    // An UPDATE returns no rows, so its single step runs it to the end and gives false.
    EXPECT_FALSE(q.Step());
    q.Finalize();
    // Rows with 'b' are looked for first: had the second statement run, this would change 3 rows
    // and the next line none.
    EXPECT_EQ(0, db.Execute("UPDATE t SET flag = 'c' WHERE flag = 'b'"));
    EXPECT_EQ(3, db.Execute("UPDATE t SET flag = 'c' WHERE flag = 'a'"));
}

TEST_F(SqliteTest, NoStatementErrors) {
    sqlite::Database db;
    OpenWithRows(db);
    sqlite::Query q(db);
    EXPECT_STREQ("", q.GetSql());
    struct Case {
        const char *where;
        void (*call)(sqlite::Query &);
    };
    // Each call is made on a query that never prepared anything. The text names the method that
    // noticed it, and BindText reports itself as Bind.
    const Case cases[] = {
        {"sqlite::Query::Step", [](sqlite::Query &q) { q.Step(); }},
        {"sqlite::Query::Finalize", [](sqlite::Query &q) { q.Finalize(); }},
        {"sqlite::Query::FindColumn", [](sqlite::Query &q) { q.FindColumn("id"); }},
        {"sqlite::Query::StringColumn", [](sqlite::Query &q) { q.StringColumn("id"); }},
        {"sqlite::Query::find_column", [](sqlite::Query &q) { q.find_column("id"); }},
        {"sqlite::Query::Bind", [](sqlite::Query &q) { q.BindText(1, "x"); }},
    };
    for (const Case &c : cases) {
        sqlite::SqlError e = Expect<sqlite::SqlError>([&] { c.call(q); });
        EXPECT_EQ(-1, e.GetCode());
        EXPECT_EQ(std::string("Sql Error:  (No prepared statement) (") + c.where + ")", e.what());
    }
}

TEST_F(SqliteTest, AFailedStepLeavesNoStatementBehind) {
    sqlite::Database db;
    OpenWithRows(db);
    sqlite::Query q(db);
    // The id 9 is free, so only the repeated Name 'one' can break a constraint.
    q.Prepare("INSERT INTO t VALUES(9, 'one', 'n')");
    sqlite::SqlError e = Expect<sqlite::SqlError>([&] { q.Step(); });
    EXPECT_EQ(SQLITE_CONSTRAINT, e.PrimaryCode());
    EXPECT_EQ(SQLITE_CONSTRAINT_UNIQUE, e.GetCode());
    EXPECT_STREQ("sqlite::Query::Step", e.Where());
    EXPECT_STREQ("Sql Error: UNIQUE constraint failed: t.Name (failed) (sqlite::Query::Step)", e.what());

    // The statement is gone: neither stepped nor finalized again, and the database closes.
    e = Expect<sqlite::SqlError>([&] { q.Step(); });
    EXPECT_STREQ("Sql Error:  (No prepared statement) (sqlite::Query::Step)", e.what());
    e = Expect<sqlite::SqlError>([&] { q.Finalize(); });
    EXPECT_STREQ("Sql Error:  (No prepared statement) (sqlite::Query::Finalize)", e.what());
    // Closing succeeds only because the failed step finalized its statement; a statement left
    // behind would make Close fail as busy.
    db.Close();
    EXPECT_FALSE(db.IsOpen());
}

TEST_F(SqliteTest, BoundValuesNeverBecomeSql) {
    sqlite::Database db;
    OpenWithRows(db);
    sqlite::Query insert(db);
    // Numbered and named parameters share one numbering: :name follows ?1 and so gets index 2, and
    // ?3 is the third.
    insert.Prepare("INSERT INTO t(id, name, flag) VALUES(?1, :name, ?3)");
    const char *hostile = "o'brien\"; DROP TABLE t; --";
    insert.BindInt64(1, 10);
    insert.BindText(":name", hostile);
    insert.BindNull(3);
    EXPECT_FALSE(insert.Step());
    // A stepped statement takes new values only after a reset.
    sqlite::SqlError e = Expect<sqlite::SqlError>([&] { insert.BindInt64(1, 11); });
    EXPECT_EQ(SQLITE_MISUSE, e.GetCode());
    // Reset makes the statement ready to run again but keeps the bound values; ClearBindings is
    // what sets them back to NULL.
    insert.Reset();
    insert.ClearBindings();
    e = Expect<sqlite::SqlError>([&] { insert.BindText(":nope", "x"); });
    EXPECT_STREQ("Sql Error:  (Request for non-existent parameter \":nope\") (sqlite::Query::Bind)",
                 e.what());
    // The statement has three parameters, so SQLite itself refuses index 7 with its range error.
    // An unknown name is caught by the wrapper before that.
    e = Expect<sqlite::SqlError>([&] { insert.BindText(7, "x"); });
    EXPECT_EQ(SQLITE_RANGE, e.GetCode());
    EXPECT_STREQ("Sql Error: column index out of range (failed) (sqlite::Query::Bind)", e.what());
    // 2^40 is 1099511627776, too large for 32 bits, so a value narrowed on the way would not read
    // back as the text expected below.
    insert.BindInt64(1, int64_t(1) << 40);
    insert.BindText(":name", "big");
    insert.BindText(3, nullptr);
    EXPECT_FALSE(insert.Step());
    insert.Finalize();

    sqlite::Query q(db);
    q.Prepare("SELECT id, name, flag FROM t WHERE id >= :min ORDER BY id");
    // The lower bound of 10 leaves out the three rows of the fixture, so only the two bound here
    // come back.
    q.BindInt64(":min", 10);
    ASSERT_TRUE(q.Step());
    EXPECT_STREQ("10", q.StringColumn("id"));
    EXPECT_STREQ(hostile, q.StringColumn("name"));
    EXPECT_EQ(nullptr, q.StringColumn("flag"));
    ASSERT_TRUE(q.Step());
    EXPECT_STREQ("1099511627776", q.StringColumn("id"));
    EXPECT_FALSE(q.Step());
}

// A static text is read where it lies, for exactly its length, each time the statement runs with
// the caller's buffer as it is then; null binds NULL, and the index is checked as BindText checks it.
TEST_F(SqliteTest, StaticTextsBindTheirLengthFromTheCallersBuffer) {
    sqlite::Database db;
    OpenWithRows(db);
    sqlite::Query insert(db);
    insert.Prepare("INSERT INTO t(id, name, flag) VALUES(?1, ?2, ?3)");
    char buffer[] = "first-row";
    // The length decides, not a terminator: "second" with 3 stores "sec", and "x\0y" with 3 keeps
    // its zero byte. In the last row the pointer is null, so NULL is bound and the 4 is ignored.
    const struct {
        int id;
        const char *text;
        int length;
    } rows[] = {{20, "alpha", 5}, {21, "second", 3}, {22, "x\0y", 3}, {23, nullptr, 4}};
    for (const auto &row : rows) {
        // Every row goes through the same buffer, so each step must read what lies there now and
        // not what an earlier binding saw.
        std::memcpy(buffer, row.text ? row.text : "", row.text ? static_cast<size_t>(row.length) : 0);
        // A statement that has been stepped refuses new bindings until it is reset. On the first
        // pass there is nothing to undo.
        insert.Reset();
        insert.BindInt64(1, row.id);
        insert.BindStaticText(2, row.text ? buffer : nullptr, row.length);
        // A valid pointer with length 0 binds an empty text, not NULL.
        insert.BindStaticText(3, buffer, 0);
        EXPECT_FALSE(insert.Step());
    }
    sqlite::SqlError e = Expect<sqlite::SqlError>([&] {
        insert.Reset();
        insert.BindStaticText(7, buffer, 1);
    });
    EXPECT_EQ(SQLITE_RANGE, e.GetCode());
    insert.Finalize();

    // hex shows the exact bytes, including a zero byte that would end a C string. It gives an
    // empty text for NULL as well, so the unset column is needed to tell the two apart.
    sqlite::Query q(db,
                    "SELECT hex(name) AS h, name IS NULL AS unset, flag FROM t WHERE id >= 20 ORDER BY id");
    const char *expected[][3] = {
        {"616C706861", "0", ""}, {"736563", "0", ""}, {"780079", "0", ""}, {"", "1", ""}};
    for (const auto &row : expected) {
        ASSERT_TRUE(q.Step());
        EXPECT_STREQ(row[0], q.StringColumn("h"));
        EXPECT_STREQ(row[1], q.StringColumn("unset"));
        EXPECT_STREQ(row[2], q.StringColumn("flag"));
    }
    EXPECT_FALSE(q.Step());
}

TEST_F(SqliteTest, CloseWithAnOpenStatementFailsAndKeepsTheDatabase) {
    sqlite::Database db;
    OpenWithRows(db);
    sqlite::Query q(db, "SELECT id FROM t");
    ASSERT_TRUE(q.Step());
    // SQLite refuses to close a connection that still has an unfinalized statement, and the
    // wrapper passes this on as a BusyError.
    sqlite::SqlError e = Expect<sqlite::BusyError>([&] { db.Close(); });
    EXPECT_EQ(SQLITE_BUSY, e.GetCode());
    EXPECT_STREQ("sqlite::Database::Close", e.Where());
    EXPECT_STREQ("failed", e.Message());
    // The handle must stay with the object after the failure, or the later Close would have
    // nothing left to close.
    EXPECT_TRUE(db.IsOpen());
    q.Finalize();
    db.Close();
    EXPECT_FALSE(db.IsOpen());
}

TEST_F(SqliteTest, DestroyingADatabaseWhoseCloseFailsDoesNotThrow) {
    // Both objects are on the heap so that the database can be destroyed before its query, the
    // reverse of the usual order.
    sqlite::Database *db = new sqlite::Database;
    OpenWithRows(*db);
    sqlite::Query *q = new sqlite::Query(*db, "SELECT id FROM t");
    ASSERT_TRUE(q->Step());
    // Destructors do not let exceptions out by default: one leaving this destructor would end the
    // program, so the failed close has to be dealt with inside.
    EXPECT_NO_THROW(delete db);
    EXPECT_NO_THROW(delete q); // finalizing needs no database object
}

} // namespace
