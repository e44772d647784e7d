// A private ODBC data source for tests: a temporary folder holding a SQLite database file and an
// odbc.ini that names it twice, as the DSN of the test and as [DEFAULT] (which a connection string
// of the form "Database=<file>" reaches), both with Debian's SQLite ODBC driver "SQLite3". ODBCINI
// points at that odbc.ini while the object lives (ODBCSYSINI stays untouched, so the system's driver
// list is still found); the folder, the file and the variable are restored at the end.
// Set-up SQL runs directly on the database file through the SQLite C API, not through the layer
// under test.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

class OdbcTestDsn {
public:
    explicit OdbcTestDsn(const std::string &dsnName = "TVKTEST") : m_dsn(dsnName) {
        char tmpl[] = "/tmp/tvk_odbc.XXXXXX";
        if (!::mkdtemp(tmpl))
            throw std::runtime_error("OdbcTestDsn: cannot make a temporary folder");
        m_folder = tmpl;
        m_database = m_folder + "/test.db";
        m_ini = m_folder + "/odbc.ini";
        Exec(""); // creates the empty database file
        std::ofstream ini(m_ini);
        ini << "[" << m_dsn << "]\nDriver=SQLite3\nDatabase=" << m_database << "\n\n"
            << "[DEFAULT]\nDriver=SQLite3\nDatabase=" << m_database << "\n";
        ini.close();
        if (const char *old = std::getenv("ODBCINI")) {
            m_hadOld = true;
            m_oldIni = old;
        }
        ::setenv("ODBCINI", m_ini.c_str(), 1);
    }
    ~OdbcTestDsn() {
        if (m_hadOld)
            ::setenv("ODBCINI", m_oldIni.c_str(), 1);
        else
            ::unsetenv("ODBCINI");
        const std::string command = "rm -rf '" + m_folder + "'";
        if (std::system(command.c_str()) != 0) {
            // Nothing more to do in a destructor; the folder lies below /tmp.
        }
    }
    OdbcTestDsn(const OdbcTestDsn &) = delete;
    OdbcTestDsn &operator=(const OdbcTestDsn &) = delete;

    const std::string &DsnName() const { return m_dsn; }
    const std::string &Folder() const { return m_folder; }
    const std::string &DatabaseFile() const { return m_database; }
    const std::string &IniFile() const { return m_ini; }
    // "DSN=<name>", the connection string of the test's data source.
    std::string ConnectionString() const { return "DSN=" + m_dsn; }

    // Runs SQL (several statements allowed) on the database file; throws std::runtime_error with
    // SQLite's message on failure.
    void Exec(const std::string &sql) const { ExecOn(m_database, sql); }

    // The same on another SQLite file (created when missing), e.g. a second database in Folder().
    static void ExecOn(const std::string &file, const std::string &sql) {
        sqlite3 *db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
            const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("OdbcTestDsn: cannot open " + file + ": " + message);
        }
        char *error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            sqlite3_close(db);
            throw std::runtime_error("OdbcTestDsn: " + message + " in: " + sql);
        }
        sqlite3_close(db);
    }

private:
    std::string m_dsn;
    std::string m_folder;
    std::string m_database;
    std::string m_ini;
    bool m_hadOld = false;
    std::string m_oldIni;
};
