// One prepared statement on a sqlite::Database: prepare (from text or SQLite's printf), bind values,
// step through the rows and read text columns by name. The database must outlive the query.
#pragma once

#include "sqlerror.h"

#include <cstdint>

namespace sqlite {

class Database;
class QueryImp;

class Query {
public:
    // With sql given, its first statement is prepared at once.
    explicit Query(Database &db, const char *sql = nullptr);
    virtual ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    // Prepares the first statement of sql (a statement prepared before is finalized first); a
    // text without a statement throws code 101, "no statement to prepare".
    void Prepare(const char *sql);
    // The SQL built by SQLite's own printf (%q and %Q quote a value, %w a name), then Prepare.
    void PrepareF(const char *format, ...);

    // True when a row is ready, false when the statement is done. A failed step finalizes the
    // statement before it throws, so nothing can use a statement in an undefined state.
    bool Step();
    // Rewinds the statement so it can be stepped again, keeping its bound values.
    void Reset();
    void Finalize();

    // Values for the statement's parameters ("?", "?NNN", ":name", "@name", "$name"), so a value
    // reaches SQLite without ever being part of the SQL text. Indexes count from 1; a null text
    // binds SQL NULL. A name no parameter has throws.
    void BindText(int index, const char *text);
    void BindText(const char *name, const char *text);
    // length bytes of text, which SQLite reads where it lies instead of copying: for a statement
    // run again and again with texts its caller keeps. The text must stay unchanged until the
    // statement has been stepped and is bound anew or finalized. A null text binds SQL NULL.
    void BindStaticText(int index, const char *text, int length);
    void BindInt64(int index, int64_t value);
    void BindInt64(const char *name, int64_t value);
    void BindNull(int index);
    void ClearBindings();

    // Index of the result column whose name equals name ignoring ASCII case (null compares as ""),
    // or -1.
    int find_column(const char *name);
    // find_column; a name no column has throws "Request for non-existent column \"<name>\"".
    int FindColumn(const char *name);
    // The text of the named column of the current row (null for SQL NULL), valid until the next
    // step. Without a current row it throws rather than read an undefined value.
    const char *StringColumn(const char *name);
    // The same by result-column index (from FindColumn), for loops that read many rows.
    const char *StringColumn(int index);

    // The SQL text of the last Prepare ("" when none).
    const char *GetSql() const;

private:
    int ParameterIndex(const char *name);
    void CheckBind(int rc);

    QueryImp *imp_;
};

} // namespace sqlite
