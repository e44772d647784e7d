// sqlite::Query over a prepared statement.
#include "query.h"

#include "database.h"
#include "libraries/core/xstringhelpers.h"
#include "queryimp.h"

#include <sqlite3.h>

#include <cstdarg>

namespace sqlite {

namespace {

// The operation names that several calls report their failures under.
const char *const kBindWhere = "sqlite::Query::Bind";
const char *const kStringColumnWhere = "sqlite::Query::StringColumn";

// SQLite's own result codes are not negative, so -1 marks an error raised by this wrapper.
[[noreturn]] void NoStatement(const char *where) { ThrowError(-1, where, nullptr, "No prepared statement"); }

} // namespace

// The destructor does not run for an object whose constructor throws, so imp_ has to be deleted
// here when Prepare fails.
Query::Query(Database &db, const char *sql) : imp_(new QueryImp(db)) {
    if (sql) {
        try {
            Prepare(sql);
        } catch (...) {
            delete imp_;
            throw;
        }
    }
}

Query::~Query() { delete imp_; }

void Query::Prepare(const char *sql) {
    imp_->prepare(sql);
    // Text holding only blanks or a comment, such as "-- note", compiles without an error but
    // yields no statement, so the null pointer is tested as well.
    if (!imp_->statement_)
        ThrowError(SQLITE_DONE, "sqlite::Query::Prepare", nullptr, "no statement to prepare");
}

void Query::PrepareF(const char *format, ...) {
    va_list args;
    va_start(args, format);
    char *sql = sqlite3_vmprintf(format, args);
    va_end(args);
    // QueryImp::prepare keeps its own copy of the text, so the formatted buffer is freed on both
    // paths.
    try {
        Prepare(sql ? sql : "");
    } catch (...) {
        sqlite3_free(sql);
        throw;
    }
    sqlite3_free(sql);
}

bool Query::Step() {
    if (!imp_->statement_)
        NoStatement("sqlite::Query::Step");
    // Cleared before stepping, so that after the last row or a failure StringColumn throws instead
    // of reading a row that is gone.
    imp_->row_ = false;
    int rc = sqlite3_step(imp_->statement_);
    if (rc == SQLITE_ROW) {
        imp_->row_ = true;
        return true;
    }
    if (rc == SQLITE_DONE)
        return false;
    // The error is read from the connection before the statement is finalized, and the quiet
    // finalize cannot replace it with a second exception. Afterwards the query needs a new
    // Prepare; Step or Reset would throw "No prepared statement".
    try {
        CheckResult(false, rc, imp_->db_.Handle(), "sqlite::Query::Step", "failed");
    } catch (...) {
        imp_->finalize_quietly();
        throw;
    }
    return false; // not reached
}

// Needed before binding new values to a statement that has been stepped, since SQLite refuses that
// with SQLITE_MISUSE. The result of sqlite3_reset is dropped because it repeats the last step's
// error, which Step has already thrown.
void Query::Reset() {
    if (!imp_->statement_)
        NoStatement("sqlite::Query::Reset");
    imp_->row_ = false;
    sqlite3_reset(imp_->statement_);
}

void Query::Finalize() {
    if (!imp_->statement_)
        NoStatement("sqlite::Query::Finalize");
    imp_->finalize();
}

void Query::CheckBind(int rc) { CheckResult(rc == SQLITE_OK, rc, imp_->db_.Handle(), kBindWhere, "failed"); }

int Query::ParameterIndex(const char *name) {
    if (!imp_->statement_)
        NoStatement(kBindWhere);
    // The name includes its prefix: for "WHERE id = :id", ":id" gives 1 while "id" gives 0.
    // Indexes start at 1, so 0 can stand for not found.
    int index = name ? sqlite3_bind_parameter_index(imp_->statement_, name) : 0;
    if (index == 0) {
        char *message = sqlite3_mprintf("Request for non-existent parameter \"%s\"", name ? name : "");
        std::string text = message ? message : "";
        sqlite3_free(message);
        ThrowError(-1, kBindWhere, nullptr, text.c_str());
    }
    return index;
}

void Query::BindText(int index, const char *text) {
    if (!imp_->statement_)
        NoStatement(kBindWhere);
    // Length -1 reads up to the terminator, and SQLITE_TRANSIENT makes SQLite copy the text at
    // once, so the caller may free or change it after the call.
    CheckBind(text ? sqlite3_bind_text(imp_->statement_, index, text, -1, SQLITE_TRANSIENT)
                   : sqlite3_bind_null(imp_->statement_, index));
}

void Query::BindText(const char *name, const char *text) { BindText(ParameterIndex(name), text); }

void Query::BindStaticText(int index, const char *text, int length) {
    if (!imp_->statement_)
        NoStatement(kBindWhere);
    CheckBind(text ? sqlite3_bind_text(imp_->statement_, index, text, length, SQLITE_STATIC)
                   : sqlite3_bind_null(imp_->statement_, index));
}

void Query::BindInt64(int index, int64_t value) {
    if (!imp_->statement_)
        NoStatement(kBindWhere);
    CheckBind(sqlite3_bind_int64(imp_->statement_, index, sqlite3_int64(value)));
}

void Query::BindInt64(const char *name, int64_t value) { BindInt64(ParameterIndex(name), value); }

void Query::BindNull(int index) {
    if (!imp_->statement_)
        NoStatement(kBindWhere);
    CheckBind(sqlite3_bind_null(imp_->statement_, index));
}

// Sets the parameters back to NULL, which Reset does not do.
void Query::ClearBindings() {
    if (!imp_->statement_)
        NoStatement(kBindWhere);
    sqlite3_clear_bindings(imp_->statement_);
}

// Works before the first step, as the columns belong to the statement and not to a row. The first
// match wins: for "SELECT 1 AS id, 2 AS ID" the name "id" gives 0.
int Query::find_column(const char *name) {
    if (!imp_->statement_)
        NoStatement("sqlite::Query::find_column");
    int count = sqlite3_column_count(imp_->statement_);
    for (int i = 0; i < count; ++i) {
        if (CompareTextNoCase(sqlite3_column_name(imp_->statement_, i), name) == 0)
            return i;
    }
    return -1;
}

int Query::FindColumn(const char *name) {
    if (!imp_->statement_)
        NoStatement("sqlite::Query::FindColumn");
    int index = find_column(name);
    if (index < 0) {
        // The message stays in imp_, which frees it here before the next one or in its destructor,
        // so the throw leaks nothing.
        sqlite3_free(imp_->error_);
        imp_->error_ = sqlite3_mprintf("Request for non-existent column \"%s\"", name ? name : "");
        ThrowError(-1, "sqlite::Query::FindColumn", nullptr, imp_->error_);
    }
    return index;
}

// Searches the columns by name on each call; a loop over many rows saves that by calling
// FindColumn once and passing the index.
const char *Query::StringColumn(const char *name) {
    if (!imp_->statement_)
        NoStatement(kStringColumnWhere);
    return StringColumn(FindColumn(name));
}

const char *Query::StringColumn(int index) {
    if (!imp_->statement_)
        NoStatement(kStringColumnWhere);
    if (!imp_->row_)
        ThrowError(-1, kStringColumnWhere, nullptr, "No current row");
    // With 3 columns the valid indexes are 0 to 2. SQLite leaves the result undefined for others,
    // so they are stopped here.
    if (index < 0 || index >= sqlite3_column_count(imp_->statement_))
        ThrowError(-1, kStringColumnWhere, nullptr, "Request for a column index out of range");
    // SQLite converts other types to text, so an integer 42 reads as "42". The statement owns the
    // memory, which a step, reset or finalize may release.
    return reinterpret_cast<const char *>(sqlite3_column_text(imp_->statement_, index));
}

// The text is stored before it is compiled, so after a failed Prepare this returns the SQL that
// failed.
const char *Query::GetSql() const { return imp_->sql_ ? imp_->sql_ : ""; }

} // namespace sqlite
