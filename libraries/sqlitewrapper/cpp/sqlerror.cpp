// SQLite errors. The texts are kept in SQLite's own memory (sqlite3_mprintf/sqlite3_free), and every
// copy of an exception copies them, so a caught and rethrown error never shares or double-frees one.
#include "sqlerror.h"

#include "platform/win32/win32text.h"

#include <sqlite3.h>

namespace sqlite {

namespace {

char *CopyText(const char *text) { return text && *text ? sqlite3_mprintf("%s", text) : nullptr; }

const char *OrEmpty(const char *text) { return text ? text : ""; }

} // namespace

SqlError::SqlError(const char *text, const char *where, int code, const char *errmsg, const char *message)
    : XException(text, code), where_(CopyText(where)), errmsg_(CopyText(errmsg)),
      message_(CopyText(message)) {
    SetDetail(errmsg_);
}

SqlError::SqlError(const SqlError &other) : XException(other) { CopyFrom(other); }

SqlError &SqlError::operator=(const SqlError &other) {
    if (this != &other) {
        XException::operator=(other);
        Free();
        CopyFrom(other);
    }
    return *this;
}

SqlError::~SqlError() { Free(); }

void SqlError::CopyFrom(const SqlError &other) {
    where_ = CopyText(other.where_);
    errmsg_ = CopyText(other.errmsg_);
    message_ = CopyText(other.message_);
    SetDetail(errmsg_);
}

void SqlError::Free() {
    sqlite3_free(where_);
    sqlite3_free(errmsg_);
    sqlite3_free(message_);
    where_ = errmsg_ = message_ = nullptr;
    SetDetail(nullptr);
}

void ThrowError(int code, const char *where, const char *errmsg, const char *message) {
    char *formatted =
        sqlite3_mprintf("Sql Error: %s (%s) (%s)", OrEmpty(errmsg), OrEmpty(message), OrEmpty(where));
    // The exception copies the text; SQLite's buffer is freed before the throw. SQLite's texts and the
    // path it opens are UTF-8, where an exception's text is Windows-1252 like all narrow text: a path
    // in it then reads as it is named.
    std::string text = formatted ? win32::Utf8ToAnsi(formatted) : "Sql Error: out of memory";
    sqlite3_free(formatted);

    switch (code & 0xFF) {
    case SQLITE_PERM:
        throw PermError(text.c_str(), where, code, errmsg, message);
    case SQLITE_ABORT:
        throw AbortError(text.c_str(), where, code, errmsg, message);
    case SQLITE_BUSY:
        throw BusyError(text.c_str(), where, code, errmsg, message);
    case SQLITE_IOERR:
        throw IOError(text.c_str(), where, code, errmsg, message);
    case SQLITE_MISMATCH:
        throw DataTypeMismatchError(text.c_str(), where, code, errmsg, message);
    default:
        throw SqlError(text.c_str(), where, code, errmsg, message);
    }
}

void CheckResult(bool ok, int code, sqlite3 *db, const char *where, const char *message) {
    if (ok)
        return;
    ThrowError(code, where, db ? sqlite3_errmsg(db) : nullptr, message);
}

} // namespace sqlite
