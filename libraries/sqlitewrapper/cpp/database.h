// One open SQLite database: the only way the program reaches SQLite. Every call's result is checked
// and a failure throws sqlite::SqlError (or the subclass of its primary result code).
#pragma once

#include "sqlerror.h"
#include "waitbudget.h"

#include <memory>

struct sqlite3;

namespace sqlite {

// A database key: length 0 means none. This SQLite has no encryption, so only the empty key opens.
struct Key {
    int length;
    unsigned char bytes[16];
};

// {16, MD5 of the passphrase's bytes}; a null or empty passphrase gives length 0 and zero bytes.
Key KeyFromPassphrase(const char *passphrase);

class Database {
public:
    Database();
    virtual ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Turns SQLite's memory statistics off for the whole process, whose code reads none of them:
    // each allocation of every connection (an ODBC driver's over SQLite too) then takes no global
    // lock. Only before SQLite's first use; later it changes nothing.
    static void DisableMemoryStatistics();

    // How long a connection waits, in all, for a database that another connection keeps locked, in
    // milliseconds.
    static constexpr int kDefaultBusyTimeoutMs = 30000;

    // The longest path, in bytes of UTF-8, that SQLite's default file system layer takes (its
    // mxPathname). SQLite refuses to open a database whose journal, the file's path and "-journal",
    // would be longer, with "unable to open database file". Initializes SQLite.
    static int LongestPath();

    // Opens (creating it when flags ask) the file with sqlite3_open_v2 and the flags, turns on
    // extended result codes and the busy handler. A database already open is closed first.
    // A non-empty key is refused before anything is touched: this SQLite cannot encrypt, and a file
    // the caller means to protect must never be written in the clear.
    // A failed open carries SQLite's message and the system's reason ("unable to open database
    // file: Permission denied"). A file asked for read-write that SQLite could open only read-only
    // (it falls back so when the read-write open is refused) is closed again and fails with
    // SQLITE_READONLY: every write would fail on it.
    void Open(const char *path, const Key &key, int flags);
    void OpenWithPassphrase(const char *path, const char *passphrase, int flags);
    bool IsOpen() const { return db_ != nullptr; }
    void Close();

    // The busy timeout: how long this connection, and those that share its waits, may wait in all
    // for a database another program keeps locked, from now on (kDefaultBusyTimeoutMs from the
    // construction on). Each wait takes its time from what remains; once nothing remains, a
    // statement that meets a lock fails with BusyError at once. Also for the next Open.
    void SetBusyTimeout(int milliseconds);
    int BusyTimeout() const { return busyTimeoutMs_; }
    // The same, with the clock and the sleep of the waits given (a test's fake ones).
    void SetBusyTimeout(int milliseconds, WaitBudget::Clock clock, WaitBudget::Sleep sleep);
    // From now on this connection's waits take their time from other's busy timeout (until
    // SetBusyTimeout gives it one of its own).
    void ShareBusyTimeout(const Database &other);
    // The busy timeout starts again whole (for this connection and those sharing its waits).
    void RestartBusyTimeout() { waits_->Restart(busyTimeoutMs_); }
    // What remains of the busy timeout, in milliseconds.
    int RemainingBusyTimeout() const { return waits_->Remaining(); }

    // Runs one or more statements that return no rows; returns the rows changed by the last.
    int Execute(const char *sql);
    // The SQL built by SQLite's own printf (%q and %Q quote a value, %w a name), then Execute.
    int ExecuteF(const char *format, ...);

    // The rows changed by the last INSERT, UPDATE or DELETE (sqlite3_changes); 0 while closed.
    int Changes() const;

    // The path given to the last Open ("" before any).
    const char *GetPath() const { return path_ ? path_ : ""; }
    int GetFlags() const { return flags_; }
    sqlite3 *Handle() const { return db_; }

private:
    sqlite3 *db_;
    char *path_;
    Key key_;
    int flags_;
    int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
    // Shared with the connections that share this one's waits.
    std::shared_ptr<WaitBudget> waits_;
    static int OnBusy(void *budget, int attempt);
};

} // namespace sqlite
