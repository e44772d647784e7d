// Another program's hold on a SQLite file, as the tests stage it beside the program under test: a
// connection of its own that keeps a read transaction (a reader), an exclusive one (a writer) or a
// write transaction with a write not yet committed (a pending writer, which still lets others read)
// open until it is released. What the pending writer wrote is rolled back then.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

class SqliteHolder {
public:
    enum Hold { kReader, kWriter, kPendingWriter };
    SqliteHolder(const std::string &file, Hold hold) : m_hold(hold) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
        static const char *const kHolds[] = {
            "BEGIN; SELECT count(*) FROM sqlite_master;",
            "BEGIN EXCLUSIVE;",
            "BEGIN IMMEDIATE; CREATE TABLE held_by_another_program (x); "
            "INSERT INTO held_by_another_program VALUES (1);",
        };
        EXPECT_EQ(sqlite3_exec(m_db, kHolds[hold], nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_db);
    }
    ~SqliteHolder() { Release(); }
    SqliteHolder(const SqliteHolder &) = delete;
    SqliteHolder &operator=(const SqliteHolder &) = delete;

    static const char *Name(Hold hold) {
        return hold == kReader ? "reader" : hold == kWriter ? "writer" : "pending writer";
    }

    void Release() {
        if (!m_db)
            return;
        sqlite3_exec(m_db, m_hold == kPendingWriter ? "ROLLBACK" : "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    Hold m_hold;
    sqlite3 *m_db = nullptr;
};

} // namespace testsupport
