// A private ODBC data source for tests: a temporary folder holding a SQLite database file and an
// odbc.ini that names it twice, as the DSN of the test and as [DEFAULT] (which a connection string
// of the form "Database=<file>" reaches), both with Debian's SQLite ODBC driver "SQLite3" and NoCreat=1
// (a missing file is an error, never created empty). ODBCINI points at that odbc.ini while the object
// lives (ODBCSYSINI stays untouched, so the system's driver list is still found); the folder, the file
// and the variable are restored at the end.
// Set-up SQL runs directly on the database file through the SQLite C API, not through the layer
// under test.
#pragma once

#include "testfolder.h"

#include <sqlite3.h>

#include <fstream>
#include <stdexcept>
#include <string>

class OdbcTestDsn {
public:
    // attributes: further "Key=Value" lines of the test's data source, e.g. "StepAPI=1\n".
    explicit OdbcTestDsn(const std::string &dsnName = "TVKTEST", const std::string &attributes = "")
        : m_dsn(dsnName), m_folder("tvk_odbc") {
        m_database = m_folder.Path("test.db");
        m_ini = m_folder.Path("odbc.ini");
        Exec(""); // creates the empty database file
        std::ofstream ini(m_ini);
        ini << "[" << m_dsn << "]\nDriver=SQLite3\nDatabase=" << m_database << "\nNoCreat=1\n"
            << attributes << "\n"
            << "[DEFAULT]\nDriver=SQLite3\nDatabase=" << m_database << "\nNoCreat=1\n";
        ini.close();
        m_environment.Set("ODBCINI", m_ini);
    }
    OdbcTestDsn(const OdbcTestDsn &) = delete;
    OdbcTestDsn &operator=(const OdbcTestDsn &) = delete;

    // The prefix and a number no earlier call of this program gave. unixODBC keeps what it read of an
    // odbc.ini; a DSN name of its own per test avoids an entry that names the database of an earlier
    // test.
    static std::string UniqueName(const std::string &prefix) {
        static int count = 0;
        return prefix + std::to_string(++count);
    }

    const std::string &DsnName() const { return m_dsn; }
    const std::string &Folder() const { return m_folder.Path(); }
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
    testsupport::TestFolder m_folder;
    std::string m_database;
    std::string m_ini;
    testsupport::ScopedEnvironment m_environment;
};
