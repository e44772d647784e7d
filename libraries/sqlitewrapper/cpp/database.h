// One open SQLite database: the only way the program reaches SQLite. Every call's result is checked
// and a failure throws sqlite::SqlError (or the subclass of its primary result code).
#pragma once

#include "sqlerror.h"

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

    // How long a call waits for a database that another connection keeps locked, in milliseconds.
    static const int kDefaultBusyTimeoutMs = 30000;

    // Opens (creating it when flags ask) the file with sqlite3_open_v2 and the flags, turns on
    // extended result codes and the busy timeout. A database already open is closed first.
    // A non-empty key is refused before anything is touched: this SQLite cannot encrypt, and a file
    // the caller means to protect must never be written in the clear.
    void Open(const char *path, const Key &key, int flags);
    void OpenWithPassphrase(const char *path, const char *passphrase, int flags);
    bool IsOpen() const { return db_ != nullptr; }
    void Close();

    // The busy timeout of this connection from now on (kDefaultBusyTimeoutMs until set), also for
    // the next Open.
    void SetBusyTimeout(int milliseconds);
    int BusyTimeout() const { return busyTimeoutMs_; }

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
};

} // namespace sqlite
