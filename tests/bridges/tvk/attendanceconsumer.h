// The district's consumer of the attendance a school sends, as a model that a test can hold the bridge
// to: it takes the tables of a global folder's attendance cache whole (and records the take in the
// cache's UPDATECONFIG, as the real consumer does), and reads and deletes the update files of import
// folders. What it holds is one code per attendance record: by table, student key, date and time
// frame.
#pragma once

#include "support/updatefilerows.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

class AttendanceConsumer {
public:
    // Record key ("daily|1001|12/15/2026|" or "period|1001|12/15/2026|3") to code.
    using Codes = std::map<std::string, std::string>;

    // The cache's attendance tables, as the titles of their sections in an update file and their
    // time-frame columns.
    struct Table {
        const char *name;
        const char *kind;
        const char *title; // the section title's start in an update file
        const char *timeFrame;
    };
    static const std::vector<Table> &Tables() {
        static const std::vector<Table> tables = {
            {"DAILY_ATT", "daily", "// Cached Daily Attendance|", "timeframe"},
            {"PERIOD_ATT", "period", "// Cached Period Attendance|", "perkey"},
        };
        return tables;
    }

    // The records of a cache's attendance tables with their current codes (a table it lacks holds
    // none). A cache that cannot be read throws.
    static Codes CacheCodes(const QString &cache) {
        Codes codes;
        Connection db(cache);
        for (const Table &table : Tables()) {
            if (!db.HasTable(table.name))
                continue;
            db.ForEach(std::string("SELECT stdkey, strftime('%m/%d/%Y', attdate), ") + table.timeFrame +
                           ", ifnull(newcode, '') FROM " + table.name,
                       [&](const std::vector<std::string> &row) {
                           codes[Key(table.kind, row[0], row[1], row[2])] = row[3];
                       });
        }
        return codes;
    }

    // Takes every attendance table the cache holds, recording the take at takeText (UPDATECONFIG's
    // UPDATED) in the same transaction. False when there is no cache or it holds no table.
    bool Take(const QString &cache, const std::string &takeText) {
        if (!QFile::exists(cache))
            return false;
        Connection db(cache);
        db.Execute("BEGIN IMMEDIATE");
        bool took = false;
        db.Execute("CREATE TABLE IF NOT EXISTS UPDATECONFIG (ELEMENT, UPDATED)");
        for (const Table &table : Tables()) {
            if (!db.HasTable(table.name))
                continue;
            took = true;
            db.ForEach(std::string("SELECT stdkey, strftime('%m/%d/%Y', attdate), ") + table.timeFrame +
                           ", ifnull(newcode, '') FROM " + table.name,
                       [&](const std::vector<std::string> &row) {
                           m_codes[Key(table.kind, row[0], row[1], row[2])] = row[3];
                       });
            db.Execute(std::string("DELETE FROM UPDATECONFIG WHERE ELEMENT = '") + table.name + "'");
            db.Execute(std::string("INSERT INTO UPDATECONFIG VALUES ('") + table.name + "', '" + takeText +
                       "')");
        }
        db.Execute("COMMIT");
        return took;
    }

    // Applies the attendance rows of an update file to codes. False when the file is not a finished
    // one (a run killed while it wrote it), which a consumer leaves unread.
    static bool Apply(const QString &file, Codes &codes) {
        const UpdateFileRows rows = ReadUpdateFileRows(file);
        if (!rows.complete)
            return false;
        for (const std::string &row : rows.rows) {
            for (const Table &table : Tables()) {
                if (row.rfind(table.title, 0) != 0)
                    continue;
                // title|column line|fields: the student, the date, the time frame, the code.
                const QStringList fields = QString::fromStdString(row).section('|', 2).split('\t');
                if (fields.size() < 4)
                    throw std::runtime_error("an attendance row without its code: " + row);
                codes[Key(table.kind, fields[0].toStdString(), fields[1].toStdString(),
                          fields[2].toStdString())] = fields[3].toStdString();
            }
        }
        return true;
    }

    // Reads one update file and deletes it; an unfinished file is left as it is.
    bool ReadAndDelete(const QString &file) {
        if (!Apply(file, m_codes))
            return false;
        if (!QFile::remove(file))
            throw std::runtime_error("cannot delete " + file.toStdString());
        return true;
    }

    const Codes &Held() const { return m_codes; }

    static std::string Key(const std::string &kind, const std::string &student, const std::string &date,
                           const std::string &frame) {
        return kind + "|" + student + "|" + date + "|" + frame;
    }

private:
    // A connection to a cache straight through SQLite, beside the program under test; the consumer's
    // SQLite rolls back a journal a killed run left, as any reader does.
    class Connection {
    public:
        explicit Connection(const QString &file) {
            if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
                SQLITE_OK) {
                const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
                sqlite3_close(m_db);
                throw std::runtime_error("cannot open " + file.toStdString() + ": " + message);
            }
            sqlite3_busy_timeout(m_db, 5000);
        }
        ~Connection() { sqlite3_close(m_db); }
        Connection(const Connection &) = delete;
        Connection &operator=(const Connection &) = delete;

        void Execute(const std::string &sql) {
            char *error = nullptr;
            if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
                const std::string message = error ? error : "unknown error";
                sqlite3_free(error);
                throw std::runtime_error(message + " in: " + sql);
            }
        }
        template <typename Each> void ForEach(const std::string &sql, Each each) {
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
                throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
            int rc;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    const unsigned char *text = sqlite3_column_text(statement, i);
                    row.push_back(text ? reinterpret_cast<const char *>(text) : "");
                }
                each(row);
            }
            sqlite3_finalize(statement);
            if (rc != SQLITE_DONE)
                throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
        }
        bool HasTable(const char *name) {
            bool found = false;
            ForEach(std::string("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '") + name + "'",
                    [&](const std::vector<std::string> &) { found = true; });
            return found;
        }

    private:
        sqlite3 *m_db = nullptr;
    };

    Codes m_codes;
};

} // namespace testsupport
