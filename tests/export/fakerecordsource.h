// Test double of the export writer's record source: a writer whose pure operations serve rows from a
// table the test gives, so the files the writer produces can be compared byte for byte. Beside it, a
// recorder of the worker's signals and small file helpers. Header-only, shared by the export tests.
#pragma once

#include "export/rdewriter.h"
#include "libraries/core/xdate.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xstring.h"
#include "platform/win32/win32time.h"
#include "support/signalrecorder.h"

#include <QFile>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class FakeRecordSource : public RDEWriter {
public:
    using Row = std::vector<std::string>;
    using Rows = std::vector<Row>;

    // Rows served by every query opened from now on.
    void SetRows(Rows rows) {
        m_rows = std::move(rows);
        m_provider = nullptr;
    }
    // Called by each OpenTable; the rows it returns are served by that query (one set per attendance
    // window, for instance). filterWindows holds the window of the query at that moment.
    void SetRowProvider(std::function<Rows()> provider) { m_provider = std::move(provider); }
    // What OpenTable answers (true by default); a failed open serves no rows, as a real query would.
    void SetOpenResult(bool ok) { m_openResult = ok; }
    // The query opened next (and every one after it) breaks off after this many records, as a fetch
    // that fails part-way does: the walk ends there and RaiseReadFailure throws the text given. A
    // negative count: the records end normally.
    void SetReadFailure(int afterRecords, const std::string &text = "read failed") {
        m_failAfter = afterRecords;
        m_failureText = text;
    }
    void SetQueryText(const XString &text) { m_queryText = text; }
    void SetDataSource(const XString &text) { m_dataSource = text; }
    // What the extraction does inside StartExecution; without one it answers true.
    void SetExecute(std::function<bool(QMap<QString, QString>, int)> execute) {
        m_execute = std::move(execute);
    }
    // Run parameter values for writer calls made outside StartExecution (the identity values of the
    // master file, for instance).
    void SetRunValues(const QMap<QString, QString> &values) {
        m_values = values;
        m_runValues = &m_values;
    }

    // The current record's column, "" outside a record or beyond its row.
    XString Value(int column) const {
        if (m_position < 0 || m_position >= static_cast<int>(m_served.size()))
            return XString();
        const Row &row = m_served[m_position];
        if (column < 0 || column >= static_cast<int>(row.size()))
            return XString();
        return XString(row[column].c_str());
    }
    // A converter that gives the current record's column.
    ColumnConverter Column(int column) {
        return [this, column] { return Value(column); };
    }
    // Index of the current record in the served rows, -1 outside the records.
    int CurrentRecord() const { return m_position; }

    // What the writer asked of the source.
    int openCount = 0;
    int clearQueryCount = 0;
    int closeQueryCount = 0;
    int clearFilterCount = 0;
    int exportCacheCount = 0;
    std::vector<std::pair<XDate, XDate>> filterWindows;

    // The record source.
    bool OpenTable() override {
        ++openCount;
        m_position = -1;
        m_readFailed = false;
        m_served = m_provider ? m_provider() : m_rows;
        if (!m_openResult)
            m_served.clear();
        return m_openResult;
    }
    bool GetFirstRecord() override {
        m_position = 0;
        return BreakOff() && Inside();
    }
    bool NextRecord() override {
        if (m_position >= 0)
            ++m_position;
        return BreakOff() && Inside();
    }
    void RaiseReadFailure() override {
        if (!m_readFailed)
            return;
        m_readFailed = false;
        throw XException(m_failureText.c_str());
    }
    void CloseQuery() override { ++closeQueryCount; }
    void ClearQuery() override { ++clearQueryCount; }
    XString BuildQuery() override { return m_queryText; }
    XString GetDataSource() override { return m_dataSource; }
    void FilterAttendance(const XDate &from, const XDate &to) override {
        filterWindows.emplace_back(from, to);
    }
    void ClearAttendanceFilter() override {
        ++clearFilterCount;
        m_attFilterCount = 0;
    }
    void ExportAttendanceCache() override { ++exportCacheCount; }
    bool Execute(QMap<QString, QString> values, int flags) override {
        return m_execute ? m_execute(values, flags) : true;
    }

    // The worker's state, open to the tests.
    using AppTaskBase::m_dailyAttSize;
    using AppTaskBase::m_importSize;
    using AppTaskBase::m_lookupSize;
    using AppTaskBase::m_periodAttSize;
    using AppTaskBase::m_progressTotal;
    using AppTaskBase::m_setupSize;
    using BridgeTaskBase::m_creatorName;
    using BridgeTaskBase::m_district;
    using BridgeTaskBase::m_exportDate;
    using BridgeTaskBase::m_rdeFolder;
    using BridgeTaskBase::m_schoolConfig;
    using BridgeTaskBase::m_schoolNumber;
    using BridgeTaskBase::m_schoolYear;
    using BridgeTaskBase::m_staffMask;
    using BridgeTaskBase::m_studentMask;
    using BridgeTaskBase::m_updateDate;
    using BridgeTaskBase::m_updateDateTime;
    using BridgeTaskBase::m_updateFile;
    using RDEWriter::BeginAttendanceChanges;
    using RDEWriter::CloseAttendanceDatabase;
    using RDEWriter::CommitAttendanceRows;
    using RDEWriter::m_attDatabase;
    using RDEWriter::m_attendanceDoesntCreateDates;
    using RDEWriter::m_attEndDate;
    using RDEWriter::m_attFilterCount;
    using RDEWriter::m_attHeaderWarning;
    using RDEWriter::m_attTable;
    using RDEWriter::m_columnSpecs;
    using RDEWriter::m_crsKeyInSecKey;
    using RDEWriter::m_customFields;
    using RDEWriter::m_dailyHeaderNames;
    using RDEWriter::m_dateFormat;
    using RDEWriter::m_dateTimeFormat;
    using RDEWriter::m_endTime;
    using RDEWriter::m_exportSource;
    using RDEWriter::m_globalFolder;
    using RDEWriter::m_gradesDontCreateSections;
    using RDEWriter::m_headers;
    using RDEWriter::m_lastSent;
    using RDEWriter::m_masterFile;
    using RDEWriter::m_masterFolder;
    using RDEWriter::m_maxExpectedBins;
    using RDEWriter::m_maxExpectedDays;
    using RDEWriter::m_maxExpectedPeriods;
    using RDEWriter::m_maxExpectedTerms;
    using RDEWriter::m_maxExpectedTimeSlots;
    using RDEWriter::m_minVersion;
    using RDEWriter::m_nameFormat;
    using RDEWriter::m_overlap;
    using RDEWriter::m_periodHeaderNames;
    using RDEWriter::m_quotes;
    using RDEWriter::m_schoolName;
    using RDEWriter::m_securityFile;
    using RDEWriter::m_showInfo;
    using RDEWriter::m_startTime;
    using RDEWriter::m_termsAreBins;
    using RDEWriter::m_timeFormat;
    using RDEWriter::m_updateMode;
    using RDEWriter::m_verify;

private:
    // False where the records break off (the move that reaches the failing record fails).
    bool BreakOff() {
        if (m_failAfter < 0 || m_position < m_failAfter)
            return true;
        m_position = -1;
        m_readFailed = true;
        return false;
    }
    bool Inside() {
        if (m_position >= 0 && m_position < static_cast<int>(m_served.size()))
            return true;
        m_position = -1;
        return false;
    }

    Rows m_rows;
    Rows m_served;
    std::function<Rows()> m_provider;
    std::function<bool(QMap<QString, QString>, int)> m_execute;
    QMap<QString, QString> m_values;
    XString m_queryText;
    XString m_dataSource;
    bool m_openResult = true;
    int m_position = -1;
    int m_failAfter = -1;
    std::string m_failureText;
    bool m_readFailed = false;
};

// The recorder of the worker's signals (tests/support).
using SignalRecorder = testsupport::SignalRecorderOf<AppTaskBase>;

// The bytes of a file, "" when it cannot be read.
inline std::string ReadFileBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A token of a run, as the writer makes them, and another.
const char *const kRunToken = "0123456789abcdef0123456789abcdef";
const char *const kOtherRunToken = "fedcba9876543210fedcba9876543210";

// The statements that give a cache the writer's own record of a table, as the writer keeps it: made
// at made, its rows last marked as sent at marked (NULL: never), under the masking of the students'
// and the staff's keys, by the run of the token (NULL: none, as an earlier version's record), beside
// the consumer's take as the TAKE column keeps it ("none": no take then, "at " and its text; empty:
// NULL, as an earlier version's record). The times are ISO text to the millisecond, as the consumer's
// UPDATED.
inline std::string CacheRecordSql(const std::string &table, const std::string &made,
                                  const std::string &marked = "", const std::string &studentMask = "",
                                  const std::string &staffMask = "", const std::string &token = "",
                                  const std::string &take = "none") {
    return "CREATE TABLE IF NOT EXISTS BRIDGECONFIG (ELEMENT TEXT PRIMARY KEY, CREATED TEXT, MARKED TEXT, "
           "MASKSTUDENTS TEXT, MASKSTAFF TEXT, TOKEN TEXT, TAKE TEXT);"
           "INSERT OR REPLACE INTO BRIDGECONFIG VALUES ('" +
           table + "', '" + made + "', " + (marked.empty() ? "NULL" : "'" + marked + "'") + ", '" +
           studentMask + "', '" + staffMask + "', " + (token.empty() ? "NULL" : "'" + token + "'") + ", " +
           (take.empty() ? "NULL" : "'" + take + "'") + ");";
}

// The state file's entry of the latest send, as a change or a run that marked rows writes it.
inline std::string LastSentEntry(const std::string &token) {
    return "<LastSentAttendance LastSentAttendanceValue=\"" + token + "\"/>\r\n";
}

// The text with every run's token of a state file's latest send shown as "<token>".
inline std::string WithTokenShown(std::string text) {
    static const std::string attribute = "LastSentAttendanceValue=\"";
    for (size_t at = text.find(attribute); at != std::string::npos; at = text.find(attribute, at + 1)) {
        const size_t start = at + attribute.size();
        const size_t end = text.find('"', start);
        if (end != std::string::npos && end - start == 32)
            text.replace(start, 32, "<token>");
    }
    return text;
}

// Freezes the platform clock at a local time for the life of the object.
class FrozenClock {
public:
    FrozenClock(int year, int month, int day, int hour = 9, int minute = 5, int second = 3, int ms = 0) {
        Set(year, month, day, hour, minute, second, ms);
    }
    ~FrozenClock() {
        win32::ClearTestClock();
        XDate::LoadCalendarTables();
    }
    FrozenClock(const FrozenClock &) = delete;
    FrozenClock &operator=(const FrozenClock &) = delete;

    void Set(int year, int month, int day, int hour = 9, int minute = 5, int second = 3, int ms = 0) {
        win32::SYSTEMTIME now{};
        now.wYear = static_cast<uint16_t>(year);
        now.wMonth = static_cast<uint16_t>(month);
        now.wDay = static_cast<uint16_t>(day);
        now.wHour = static_cast<uint16_t>(hour);
        now.wMinute = static_cast<uint16_t>(minute);
        now.wSecond = static_cast<uint16_t>(second);
        now.wMilliseconds = static_cast<uint16_t>(ms);
        win32::SetTestClock(now);
        XDate::LoadCalendarTables();
    }
};
