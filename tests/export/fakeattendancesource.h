// Test support for the attendance cache: a source of attendance records with change dates, served
// through the record-source double window by window as the attendance filter asks, the declaration
// of a reader's columns the way the bridge declares them, and a dump of the cache tables.
#pragma once

#include "fakerecordsource.h"
#include "libraries/core/xdate.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"

#include <algorithm>
#include <string>
#include <vector>

// One source record: the columns a reader declares, and the day it was created or last changed.
struct SourceAttendance {
    std::string stdkey;
    std::string date; // in the writer's date format, mm/dd/yyyy
    std::string code;
    std::string excused;
    std::string period; // the time-frame column of a period reader
    XDate changed;
};

// Serves, for each query the writer opens, the records whose change date lies in the attendance
// filter's current window (an unset bound is open), the way the source's filter does.
inline void ServeAttendance(FakeRecordSource &writer, const std::vector<SourceAttendance> &records) {
    writer.SetRowProvider([&writer, &records] {
        FakeRecordSource::Rows rows;
        XDate from, to;
        if (!writer.filterWindows.empty()) {
            from = writer.filterWindows.back().first;
            to = writer.filterWindows.back().second;
        }
        for (const SourceAttendance &r : records) {
            if (from.IsSet() && r.changed < from)
                continue;
            if (to.IsSet() && r.changed > to)
                continue;
            rows.push_back({r.stdkey, r.date, r.code, r.excused, r.period});
        }
        return rows;
    });
}

// The column order of the rows ServeAttendance gives.
enum AttendanceColumn { kColStdKey, kColDate, kColCode, kColExcused, kColPeriod };

// One declared output column: header name and the row column its converter reads.
struct AttendanceColumnDecl {
    const char *header;
    int column;
};

// Opens a cache table and declares its columns, as the bridge's readers do.
inline void DeclareAttendanceReader(FakeRecordSource &writer, const char *table,
                                    const std::vector<AttendanceColumnDecl> &columns) {
    writer.StartAttTable(table, false, false);
    writer.ClearColumnSpecs();
    for (const AttendanceColumnDecl &c : columns) {
        writer.AddHeaderField(c.header);
        writer.AddColumnSpec(nullptr, c.header, writer.Column(c.column));
    }
}

// The daily reader's columns.
inline void DeclareDailyReader(FakeRecordSource &writer) {
    DeclareAttendanceReader(writer, "DAILY_ATT",
                            {{"AttDate", kColDate},
                             {"AttStdRef", kColStdKey},
                             {"AttAttCodeRef", kColCode},
                             {"AttExcused", kColExcused}});
}

// Ends a reader's table as the data-access layer does.
inline void EndAttendanceReader(FakeRecordSource &writer) {
    writer.ClearColumnSpecs();
    writer.EndTable();
}

// The rows of a cache table, one text each: stdkey|attdate|time frame|header|oldcode|newcode|excused,
// NULL written as "NULL", in key order.
inline std::vector<std::string> CacheRows(sqlite::Database &db, const char *table) {
    const bool daily = std::string(table) == "DAILY_ATT";
    sqlite::Query query(db);
    query.PrepareF(
        "SELECT stdkey, attdate, %s AS tf, header, oldcode, newcode, excused FROM %s ORDER BY stdkey, attdate, tf, header",
        daily ? "timeframe" : "perkey", table);
    std::vector<std::string> rows;
    while (query.Step()) {
        std::string row;
        bool first = true;
        for (const char *column : {"stdkey", "attdate", "tf", "header", "oldcode", "newcode", "excused"}) {
            const char *text = query.StringColumn(column);
            row += (first ? "" : "|") + std::string(text ? text : "NULL");
            first = false;
        }
        rows.push_back(row);
    }
    return rows;
}

// What the export of the cached attendance does to the cache: the changed rows (as CacheRows gives
// them), which it then marks exported.
inline std::vector<std::string> ExportChangedRows(sqlite::Database &db, const char *table) {
    std::vector<std::string> changed;
    for (const std::string &row : CacheRows(db, table)) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t bar; (bar = row.find('|', start)) != std::string::npos; start = bar + 1)
            parts.push_back(row.substr(start, bar - start));
        parts.push_back(row.substr(start));
        if (parts[5] != "NULL" && (parts[4] == "NULL" || parts[4] != parts[5]))
            changed.push_back(row);
    }
    db.ExecuteF("UPDATE %s SET oldcode=newcode WHERE newcode IS NOT NULL", table);
    return changed;
}

inline XDate MakeDate(int year, int month, int day) {
    XDate date;
    date.SetYMD(year, month, day);
    return date;
}
