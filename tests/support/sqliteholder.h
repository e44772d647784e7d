// Another program's hold on a SQLite file, as the tests stage it beside the program under test: a
// connection of its own that keeps a read transaction (a reader) or an exclusive one (a writer) open
// until it is released.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

class SqliteHolder {
public:
    enum Hold { kReader, kWriter };
    SqliteHolder(const std::string &file, Hold hold) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
        const char *sql = hold == kReader ? "BEGIN; SELECT count(*) FROM sqlite_master;" : "BEGIN EXCLUSIVE;";
        EXPECT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
    }
    ~SqliteHolder() { Release(); }
    SqliteHolder(const SqliteHolder &) = delete;
    SqliteHolder &operator=(const SqliteHolder &) = delete;

    static const char *Name(Hold hold) { return hold == kReader ? "reader" : "writer"; }

    void Release() {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace testsupport
