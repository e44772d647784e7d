// The PostgreSQL server of the tests, as scripts/with-postgres (which scripts/test runs the suite
// under) describes it in the environment: an odbc.ini with the data source, its login, and the
// commands that stop and start the server. While the object lives, ODBCINI points at that odbc.ini
// (and ODBCSYSINI at the copy of the system's driver list that scripts/with-postgres makes, with
// psqlODBC's communication log off).
// Set-up SQL goes to the server through unixODBC directly, not through the layer under test.
#pragma once

#include "testfolder.h"

#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

class PgTestServer {
public:
    // The server the environment names, or null when the suite runs without one.
    static std::unique_ptr<PgTestServer> FromEnvironment() {
        const char *names[] = {"TVK_PG_ODBCINI",  "TVK_PG_DSN",  "TVK_PG_USER",
                               "TVK_PG_PASSWORD", "TVK_PG_STOP", "TVK_PG_START"};
        std::string values[6];
        for (int i = 0; i < 6; ++i) {
            const char *value = std::getenv(names[i]);
            if (!value || !*value)
                return nullptr;
            values[i] = value;
        }
        return std::unique_ptr<PgTestServer>(new PgTestServer(values));
    }

    // Without a server a test skips, except under CI, where scripts/test always starts one, so that
    // the PostgreSQL tests can never pass by being skipped there.
    static bool Required() {
        const char *ci = std::getenv("CI");
        return ci && *ci && std::string(ci) != "false";
    }
    static constexpr const char *kMissingText =
        "no PostgreSQL server in the environment (TVK_PG_*): run the suite through scripts/test or scripts/with-postgres";

    PgTestServer(const PgTestServer &) = delete;
    PgTestServer &operator=(const PgTestServer &) = delete;

    const std::string &Dsn() const { return m_dsn; }
    const std::string &User() const { return m_user; }
    const std::string &Password() const { return m_password; }

    // Stops or starts the server; true when the command succeeded.
    bool Stop() const { return std::system(m_stop.c_str()) == 0; }
    bool Start() const { return std::system(m_start.c_str()) == 0; }

    // Runs SQL (one or more statements, UTF-8) on the server; throws std::runtime_error with the
    // driver's message on failure.
    void Exec(const std::string &sql) const {
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        std::string error;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::u16string login = Wide("DSN=" + m_dsn + ";UID=" + m_user + ";PWD={" + m_password + "}");
        SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR *>(&login[0]),
                                         static_cast<SQLSMALLINT>(login.size()), nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            error = Diagnostic(SQL_HANDLE_DBC, dbc);
        } else {
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
            std::u16string text = Wide(sql);
            rc = SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR *>(&text[0]),
                                static_cast<SQLINTEGER>(text.size()));
            if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
                error = Diagnostic(SQL_HANDLE_STMT, stmt);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            SQLDisconnect(dbc);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        if (!error.empty())
            throw std::runtime_error("PgTestServer: " + error + " in: " + sql);
    }

private:
    explicit PgTestServer(const std::string (&values)[6])
        : m_ini(values[0]), m_dsn(values[1]), m_user(values[2]), m_password(values[3]), m_stop(values[4]),
          m_start(values[5]) {
        m_environment.Set("ODBCINI", m_ini);
        // The driver list without the driver's communication log, which would go to /tmp.
        if (const char *drivers = std::getenv("TVK_PG_ODBCSYSINI"); drivers && *drivers)
            m_environment.Set("ODBCSYSINI", drivers);
    }

    static std::u16string Wide(const std::string &utf8) {
        return QString::fromUtf8(utf8.c_str()).toStdU16String();
    }

    static std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
        SQLCHAR state[6] = {0};
        SQLCHAR message[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length)))
            return "unknown ODBC error";
        return reinterpret_cast<const char *>(message);
    }

    std::string m_ini;
    std::string m_dsn;
    std::string m_user;
    std::string m_password;
    std::string m_stop;
    std::string m_start;
    testsupport::ScopedEnvironment m_environment;
};
