// Runs SQL on a SQLite file of a test straight through SQLite, beside the program under test.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Runs SQL on a SQLite file directly; returns the first column of every row.
inline std::vector<std::string> Sql(const std::string &file, const std::string &sql, int *changes = nullptr) {
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file);
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message + " in: " + sql);
    }
    std::vector<std::string> values;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const unsigned char *text = sqlite3_column_text(statement, 0);
        values.push_back(text ? reinterpret_cast<const char *>(text) : "<NULL>");
    }
    sqlite3_finalize(statement);
    if (changes)
        *changes = sqlite3_changes(db);
    sqlite3_close(db);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("step failed in: " + sql);
    return values;
}

} // namespace testsupport
