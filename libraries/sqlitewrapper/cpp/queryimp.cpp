// Preparing and finalizing the statement of a query.
#include "queryimp.h"

#include "database.h"

#include <sqlite3.h>

namespace sqlite {

namespace {

const char *const kPrepareWhere = "sqlite::QueryImp::prepare";

} // namespace

QueryImp::QueryImp(Database &db) : db_(db) {}

QueryImp::~QueryImp() {
    // Only the statement is touched: the database object may be gone already, and finalizing
    // needs none.
    finalize_quietly();
    sqlite3_free(error_);
    sqlite3_free(sql_);
}

void QueryImp::prepare(const char *sql) {
    char *copy = sql && *sql ? sqlite3_mprintf("%s", sql) : nullptr;
    sqlite3_free(sql_);
    sql_ = copy;
    tail_ = sql_;
    finalize();

    if (!db_.IsOpen())
        ThrowError(-1, kPrepareWhere, nullptr, "No database");
    if (!tail_)
        return;
    const char *rest = nullptr;
    int rc = sqlite3_prepare_v2(db_.Handle(), tail_, -1, &statement_, &rest);
    if (rc != SQLITE_OK) {
        statement_ = nullptr;
        CheckResult(false, rc, db_.Handle(), kPrepareWhere, "failed");
    }
    tail_ = rest;
}

void QueryImp::finalize() {
    if (!statement_)
        return;
    sqlite3_stmt *statement = statement_;
    statement_ = nullptr;
    row_ = false;
    // The handle is cleared before the result is checked: SQLite frees the statement even when it
    // reports an error, so it must never be finalized again.
    int rc = sqlite3_finalize(statement);
    CheckResult(rc == SQLITE_OK, rc, db_.Handle(), "sqlite::QueryImp::finalize", "failed");
}

void QueryImp::finalize_quietly() {
    if (!statement_)
        return;
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    row_ = false;
}

} // namespace sqlite
