// A small program the fault library's test starts under LD_PRELOAD: it runs queries (or the catalogue
// functions SQLTables and SQLColumns) on an ODBC data source, reads every row with SQLFetch (or
// SQLFetchScroll) and every value with SQLGetData, and prints the rows and the first failure with the
// diagnostic record the driver manager hands out for it.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// "STATE message" of the statement's first diagnostic record, asked as the given form does.
std::string diagnostic(SQLHSTMT stmt, bool wide) {
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::string out;
    if (wide) {
        SQLWCHAR state[6] = {0};
        SQLWCHAR message[512] = {0};
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &length)))
            return "no diagnostic";
        for (int i = 0; state[i]; ++i)
            out += char(state[i]);
        out += ' ';
        for (int i = 0; message[i]; ++i)
            out += char(message[i]);
    } else {
        SQLCHAR state[6] = {0};
        SQLCHAR message[512] = {0};
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &length)))
            return "no diagnostic";
        out = std::string(reinterpret_cast<char *>(state)) + " " + reinterpret_cast<char *>(message);
    }
    return out;
}

// Asks the catalogue for "tables:NAME" (SQLTables) or "columns:NAME" (SQLColumns), NAME the table
// pattern; first receives the first column of a row that is printed (the table's name, or the column's).
SQLRETURN catalogue(SQLHSTMT stmt, const std::string &request, bool wide, SQLUSMALLINT &first) {
    const bool tables = request.compare(0, 7, "tables:") == 0;
    const std::string name = request.substr(tables ? 7 : 8);
    first = tables ? 3 : 4;
    if (wide) {
        std::basic_string<SQLWCHAR> text(name.begin(), name.end());
        return tables
                   ? SQLTablesW(stmt, nullptr, 0, nullptr, 0, &text[0], SQLSMALLINT(text.size()), nullptr, 0)
                   : SQLColumnsW(stmt, nullptr, 0, nullptr, 0, &text[0], SQLSMALLINT(text.size()), nullptr,
                                 0);
    }
    std::string text = name;
    SQLCHAR *pattern = reinterpret_cast<SQLCHAR *>(&text[0]);
    return tables ? SQLTables(stmt, nullptr, 0, nullptr, 0, pattern, SQL_NTS, nullptr, 0)
                  : SQLColumns(stmt, nullptr, 0, nullptr, 0, pattern, SQL_NTS, nullptr, 0);
}

// Runs sql and prints its rows, "a|b" each, then "end", or the failing call and its diagnostic. A
// catalogue request prints one column of each row.
void query(SQLHDBC dbc, const std::string &sql, bool wide, bool scroll) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLRETURN rc;
    SQLUSMALLINT first = 1;
    const bool asksCatalogue = sql.compare(0, 7, "tables:") == 0 || sql.compare(0, 8, "columns:") == 0;
    if (asksCatalogue) {
        rc = catalogue(stmt, sql, wide, first);
    } else if (wide) {
        std::basic_string<SQLWCHAR> text(sql.begin(), sql.end());
        rc = SQLExecDirectW(stmt, &text[0], SQLINTEGER(text.size()));
    } else {
        std::string text = sql;
        rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(&text[0]), SQL_NTS);
    }
    if (!SQL_SUCCEEDED(rc)) {
        std::printf("exec failed: %s\n", diagnostic(stmt, wide).c_str());
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    if (asksCatalogue)
        columns = SQLSMALLINT(first);
    for (;;) {
        rc = scroll ? SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) : SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            std::printf("fetch failed: %s\n", diagnostic(stmt, wide).c_str());
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            return;
        }
        std::string row;
        for (SQLUSMALLINT c = first; c <= SQLUSMALLINT(columns); ++c) {
            char value[256] = {0};
            SQLLEN indicator = 0;
            rc = SQLGetData(stmt, c, SQL_C_CHAR, value, sizeof value, &indicator);
            if (!SQL_SUCCEEDED(rc)) {
                std::printf("%s%sgetdata failed: %s\n", row.c_str(), row.empty() ? "" : "|",
                            diagnostic(stmt, wide).c_str());
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                return;
            }
            row += std::string(c > first ? "|" : "") + (indicator == SQL_NULL_DATA ? "NULL" : value);
        }
        std::printf("%s\n", row.c_str());
    }
    std::printf("end\n");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

} // namespace

// faultreader <connection string> <a|w|scroll> <main|thread> <sql>...
// Each query runs in turn: "a" with SQLExecDirect and SQLGetDiagRec, "w" with their W forms,
// "scroll" as "a" with SQLFetchScroll; "thread" runs every query on a second thread. A query
// "tables:NAME" or "columns:NAME" asks SQLTables or SQLColumns for the table pattern NAME instead.
int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: faultreader connection a|w|scroll main|thread sql...\n");
        return 2;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(argv[1]), SQL_NTS, nullptr,
                                        0, nullptr, SQL_DRIVER_NOPROMPT))) {
        std::fprintf(stderr, "cannot connect\n");
        return 3;
    }
    const bool wide = std::strcmp(argv[2], "w") == 0;
    const bool scroll = std::strcmp(argv[2], "scroll") == 0;
    auto all = [&] {
        for (int i = 4; i < argc; ++i)
            query(dbc, argv[i], wide, scroll);
    };
    if (std::strcmp(argv[3], "thread") == 0)
        std::thread(all).join();
    else
        all();
    std::fflush(stdout);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
