// The inside of a sqlite::Query: the statement handle and the texts it owns.
#pragma once

struct sqlite3_stmt;

namespace sqlite {

class Database;

class QueryImp {
public:
    explicit QueryImp(Database &db);
    ~QueryImp();
    QueryImp(const QueryImp &) = delete;
    QueryImp &operator=(const QueryImp &) = delete;

    // Copies sql, finalizes a statement already prepared and prepares the first statement of the
    // copy; leaves the statement null when the text holds none (blanks or comments only).
    void prepare(const char *sql);
    // Finalizes the statement (when there is one) and clears the handle, so no statement is ever
    // finalized twice.
    void finalize();
    // Finalizes without reporting; for destructors and for cleaning up after a failed step.
    void finalize_quietly();

    Database &db_;
    sqlite3_stmt *statement_ = nullptr;
    char *error_ = nullptr; // the last "non-existent column" message
    char *sql_ = nullptr;
    const char *tail_ = nullptr;
    bool row_ = false; // the last step delivered a row that the column calls may read
};

} // namespace sqlite
