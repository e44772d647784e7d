// sqlite::Database over the SQLite C interface.
#include "database.h"

#include "libraries/core/md5.h"

#include <sqlite3.h>

#include <cstdarg>
#include <cstring>
#include <string>

namespace sqlite {

namespace {

const char *const kOpenWhere = "sqlite::Database::Open";

} // namespace

// The whole struct is zeroed first, so a null or empty passphrase leaves length 0, which Open
// accepts. Other text is hashed without its terminator ("abc" as 3 bytes) and gets length 16,
// which Open refuses.
Key KeyFromPassphrase(const char *passphrase) {
    Key key;
    std::memset(&key, 0, sizeof key);
    if (passphrase && *passphrase) {
        Md5::Digest(passphrase, unsigned(std::strlen(passphrase)), key.bytes);
        key.length = 16;
    }
    return key;
}

void Database::DisableMemoryStatistics() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }

int Database::LongestPath() {
    const sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    return vfs ? vfs->mxPathname : 0;
}

// The wait budget exists from construction on, so Open and the busy timeout methods can use waits_
// without a null check.
Database::Database()
    : db_(nullptr), path_(nullptr), flags_(0), waits_(std::make_shared<WaitBudget>(kDefaultBusyTimeoutMs)) {
    std::memset(&key_, 0, sizeof key_);
}

Database::~Database() {
    try {
        Close();
    } catch (const XException &) {
        // Statements still open keep the handle busy: let SQLite free it when the last one is
        // finalized instead of leaking it.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3_free(path_);
}

void Database::Open(const char *path, const Key &key, int flags) {
    if (key.length != 0)
        ThrowError(-1, kOpenWhere, nullptr,
                   "Database encryption is not available; a database with a key cannot be opened.");
    // Close throws while statements are still open. It runs before path_, key_ and flags_ change,
    // so after such a failure they still describe the connection that stayed open.
    if (db_)
        Close();

    sqlite3_free(path_);
    path_ = path && *path ? sqlite3_mprintf("%s", path) : nullptr;
    key_ = key;
    flags_ = flags;

    // SQLite usually hands back a handle even when the open fails, and it must be closed; db_
    // stays null only when no memory was left for one, hence the null tests below.
    int rc = sqlite3_open_v2(GetPath(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The reason is read from the half-opened handle before it is closed: SQLite's message and
        // the error of the system call that failed.
        std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        if (const int error = db_ ? sqlite3_system_errno(db_) : 0)
            reason += std::string(": ") + std::strerror(error);
        sqlite3_close(db_);
        // Cleared before the throw, so IsOpen is false and the destructor does not close the
        // handle a second time.
        db_ = nullptr;
        ThrowError(rc, kOpenWhere, reason.c_str(), GetPath());
    }
    if ((flags & SQLITE_OPEN_READWRITE) && sqlite3_db_readonly(db_, "main") == 1) {
        sqlite3_close(db_);
        db_ = nullptr;
        ThrowError(SQLITE_READONLY, kOpenWhere, "the file could be opened for reading only", GetPath());
    }
    // Later result codes carry detail above the low 8 bits: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 255 gives 5, the primary SQLITE_BUSY.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, &Database::OnBusy, waits_.get());
    // The key call of an encryption-capable build belongs here; with the empty key, the only one
    // accepted above, a plain SQLite needs none.
}

void Database::OpenWithPassphrase(const char *path, const char *passphrase, int flags) {
    Key key = KeyFromPassphrase(passphrase);
    Open(path, key, flags);
}

// With unfinalized statements sqlite3_close returns SQLITE_BUSY and leaves the connection open.
// The check then throws before db_ is cleared, so the caller can finalize them and call Close
// again.
void Database::Close() {
    if (!db_)
        return;
    int rc = sqlite3_close(db_);
    CheckResult(rc == SQLITE_OK, rc, db_, "sqlite::Database::Close", "failed");
    db_ = nullptr;
}

// A new budget replaces the old one, so connections that shared the old one keep it. SQLite holds
// only a raw pointer to the budget, so an open connection must be registered again whenever waits_
// changes.
void Database::SetBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = milliseconds;
    waits_ = std::make_shared<WaitBudget>(milliseconds);
    if (db_)
        sqlite3_busy_handler(db_, &Database::OnBusy, waits_.get());
}

void Database::SetBusyTimeout(int milliseconds, WaitBudget::Clock clock, WaitBudget::Sleep sleep) {
    busyTimeoutMs_ = milliseconds;
    waits_ = std::make_shared<WaitBudget>(milliseconds, std::move(clock), std::move(sleep));
    if (db_)
        sqlite3_busy_handler(db_, &Database::OnBusy, waits_.get());
}

// Both connections then draw on one budget: if 30000 ms remain and one waits 10000, 20000 are left
// for both. The timeout value is copied too, so that RestartBusyTimeout refills the same amount
// from either side.
void Database::ShareBusyTimeout(const Database &other) {
    busyTimeoutMs_ = other.busyTimeoutMs_;
    waits_ = other.waits_;
    if (db_)
        sqlite3_busy_handler(db_, &Database::OnBusy, waits_.get());
}

// Returning 1 makes SQLite try the lock again; 0 makes the blocked call fail with SQLITE_BUSY.
int Database::OnBusy(void *budget, int attempt) {
    return static_cast<WaitBudget *>(budget)->Wait(attempt) ? 1 : 0;
}

int Database::Execute(const char *sql) {
    if (!db_)
        ThrowError(-1, "sqlite::Database::Execute", nullptr, "db not open");
    char *error = nullptr;
    // sqlite3_exec stops at the first statement that fails; without an enclosing transaction, the
    // statements before it stay in effect.
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The message is copied so that SQLite's buffer can be freed before CheckResult throws.
        std::string message = error ? error : "failed";
        sqlite3_free(error);
        CheckResult(false, rc, db_, "sqlite::Database::Execute", message.c_str());
    }
    // Only INSERT, UPDATE and DELETE set this count, so after a CREATE TABLE it is still that of
    // an earlier statement.
    return sqlite3_changes(db_);
}

int Database::Changes() const { return db_ ? sqlite3_changes(db_) : 0; }

int Database::ExecuteF(const char *format, ...) {
    va_list args;
    va_start(args, format);
    char *sql = sqlite3_vmprintf(format, args);
    va_end(args);
    if (!sql)
        ThrowError(SQLITE_NOMEM, "sqlite::Database::ExecuteF", nullptr, "out of memory");
    try {
        int changes = Execute(sql);
        sqlite3_free(sql);
        return changes;
    } catch (...) {
        sqlite3_free(sql);
        throw;
    }
}

} // namespace sqlite
