// The exception family of the SQLite wrapper. Every failed SQLite call becomes a SqlError, or the
// subclass of its primary result code, whose text names SQLite's message, the caller's message and
// the operation: "Sql Error: <SQLite message> (<message>) (<where>)".
#pragma once

#include "libraries/core/xexception.h"

struct sqlite3;

namespace sqlite {

class SqlError : public XException {
public:
    // code is the full (extended) result code, or -1 when no SQLite call failed. The three texts
    // are copied; a null or empty one is kept as null and reads as "".
    SqlError(const char *text, const char *where, int code, const char *errmsg, const char *message);
    SqlError(const SqlError &other);
    SqlError &operator=(const SqlError &other);
    ~SqlError() override;

    const char *Where() const { return where_ ? where_ : ""; }
    const char *ErrorMessage() const { return errmsg_ ? errmsg_ : ""; }
    const char *Message() const { return message_ ? message_ : ""; }
    // The low 8 bits of the code: the primary result code (SQLITE_BUSY for SQLITE_BUSY_SNAPSHOT).
    int PrimaryCode() const { return GetCode() & 0xFF; }

private:
    void CopyFrom(const SqlError &other);
    void Free();

    char *where_ = nullptr;
    char *errmsg_ = nullptr;
    char *message_ = nullptr;
};

class PermError : public SqlError {
public:
    using SqlError::SqlError;
};
class AbortError : public SqlError {
public:
    using SqlError::SqlError;
};
class BusyError : public SqlError {
public:
    using SqlError::SqlError;
};
class IOError : public SqlError {
public:
    using SqlError::SqlError;
};
class DataTypeMismatchError : public SqlError {
public:
    using SqlError::SqlError;
};

// Formats the text and throws the exception of the primary result code (code & 0xFF): PermError
// for 3, AbortError 4, BusyError 5, IOError 10, DataTypeMismatchError 20, SqlError for the rest and
// for -1. errmsg and message may be null.
[[noreturn]] void ThrowError(int code, const char *where, const char *errmsg, const char *message);

// The check made after every SQLite call: nothing when ok; otherwise ThrowError with SQLite's
// message for db (none when db is null).
void CheckResult(bool ok, int code, sqlite3 *db, const char *where, const char *message);

} // namespace sqlite
