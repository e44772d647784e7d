// Test double of the database layer under DataAccessBase: its operations serve the rows a test gives
// (one value per query field), record the calls the base makes, and let a test choose what a query
// run answers. Header-only, shared by the data-access base tests.
#pragma once

#include "dataaccess/dataaccessbase.h"
#include "dataaccess/dataaccessfield.h"
#include "dataaccess/dataaccesstable.h"

#include "export/fakerecordsource.h"

#include "libraries/core/xdate.h"
#include "libraries/core/xdatetime.h"
#include "libraries/core/xtime.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A query field that reads column `column` of the served rows.
class FakeField : public DataAccessField {
public:
    FakeField(const XString &name, int column) : m_name(name), m_column(column) {}
    XString GetName() const override { return m_name; }
    int Column() const { return m_column; }

private:
    XString m_name;
    int m_column;
};

class FakeTable : public DataAccessTable {
public:
    explicit FakeTable(const XString &name) : m_name(name) {}
    XString GetName() const override { return m_name; }

private:
    XString m_name;
};

// One value of a record, in every type a reader may ask for.
struct FakeValue {
    std::string text;
    double number = 0;
    bool flag = false;
    XDate date;
    XTime time;
    XDateTime dateTime;
    bool isNull = false;

    static FakeValue Text(const std::string &t) {
        FakeValue v;
        v.text = t;
        return v;
    }
    static FakeValue Number(double n) {
        FakeValue v;
        v.number = n;
        return v;
    }
    static FakeValue Flag(bool f) {
        FakeValue v;
        v.flag = f;
        return v;
    }
    static FakeValue Date(int y, int m, int d) {
        FakeValue v;
        v.date.SetYMD(y, m, d);
        return v;
    }
    static FakeValue Time(int h, int n, int s) {
        FakeValue v;
        v.time.SetHMS(h, n, s);
        return v;
    }
    static FakeValue DateTime(int y, int m, int d, int h, int n, int s) {
        FakeValue v;
        XDate date;
        date.SetYMD(y, m, d);
        XTime time;
        time.SetHMS(h, n, s);
        v.dateTime = XDateTime(date, time);
        return v;
    }
};
using FakeRow = std::vector<FakeValue>;

class FakeDataAccess : public DataAccessBase {
public:
    // --- what the test sets ---
    std::vector<FakeRow> rows;
    // Answers of ExecuteQuery, one per call (0 once they run out); a set `execute` answers instead.
    std::vector<int> executeResults;
    std::function<int()> execute;
    XString queryText = "SELECT t.\"NAME\" FROM STU t";
    // Field names that AddCheckedField refuses (as a missing column would be).
    std::set<std::string> missingFields;
    // Set: the next RaiseReadFailure throws it (once), as after a walk that a failed move ended.
    std::string readFailure;

    // --- what the base asked ---
    std::vector<std::string> calls;

    // The current column, as the writer's record loops set it.
    void SetCurrentColumn(ColumnSpec *spec) { m_currentColumn = spec; }
    // Serves one record and makes it current.
    void ServeRecord(FakeRow row) {
        rows = {std::move(row)};
        m_position = 0;
    }
    FakeField *NewField(const XString &name, int column) {
        m_fields.push_back(std::make_unique<FakeField>(name, column));
        return m_fields.back().get();
    }
    int ColumnSpecCount() const { return m_columnSpecs.GetCount(); }
    ColumnSpec *ColumnSpecAt(int i) const { return m_columnSpecs.GetAtAs<ColumnSpec>(i); }

    // Open to the tests.
    using BridgeTaskBase::m_rdeFolder;
    using BridgeTaskBase::m_updateDate;
    using BridgeTaskBase::m_updateDateTime;
    using BridgeTaskBase::m_updateFile;
    using DataAccessBase::m_commandTimeout;
    using DataAccessBase::m_connectionTimeout;
    using DataAccessBase::m_openAttempts;
    using DataAccessBase::m_relationTable;
    using DataAccessBase::m_studentsAfterFilter;
    using DataAccessBase::m_totalStudents;
    using RDEWriter::m_attDatabase;
    using RDEWriter::m_dailyHeaderNames;
    using RDEWriter::m_headers;
    using RDEWriter::m_periodHeaderNames;
    using RDEWriter::m_periodTablesRead;

    // --- the writer's record source ---
    void FilterAttendance(const XDate &, const XDate &) override { calls.push_back("FilterAttendance"); }
    void ClearAttendanceFilter() override { calls.push_back("ClearAttendanceFilter"); }
    bool GetFirstRecord() override {
        if (!m_open)
            return false;
        m_position = 0;
        return Inside();
    }
    bool NextRecord() override {
        if (m_position >= 0)
            ++m_position;
        return Inside();
    }
    void RaiseReadFailure() override {
        if (readFailure.empty())
            return;
        const std::string text = std::exchange(readFailure, std::string());
        throw XException(text.c_str());
    }
    void ClearQuery() override { calls.push_back("ClearQuery"); }
    XString BuildQuery() override { return queryText; }

    // --- the database layer ---
    bool OpenQuery() override { return ExecuteQuery() == 0; }
    // A query that did not open serves no records, as a real record set would.
    int ExecuteQuery() override {
        calls.push_back("ExecuteQuery");
        m_position = -1;
        m_open = false;
        int result = 0;
        if (execute)
            result = execute();
        else if (m_executeCall < executeResults.size())
            result = executeResults[m_executeCall++];
        m_open = result == 0;
        return result;
    }
    void Reconnect() override { calls.push_back("Reconnect"); }
    void CloseQuery() override { calls.push_back("CloseQuery"); }
    void OnTableClosed() override { calls.push_back("OnTableClosed"); }
    int GetRecordCount() override {
        calls.push_back("GetRecordCount");
        return static_cast<int>(rows.size());
    }
    DataAccessField *AddCheckedField(DataAccessTable *, const XString &name, bool required) override {
        calls.push_back(std::string("AddCheckedField ") + name.GetText() + (required ? " required" : ""));
        if (missingFields.count(name.GetText()))
            return nullptr;
        return NewField(name, static_cast<int>(m_fields.size()));
    }
    DataAccessField *AddQueryField(DataAccessTable *table, const XString &name, bool) override {
        return AddCheckedField(table, name, false);
    }

    XString GetStringValue(DataAccessField *field) override {
        const FakeValue *v = ValueOf(field);
        return v ? XString(v->text.c_str()) : XString();
    }
    XString GetFieldText(DataAccessField *field) override { return GetStringValue(field); }
    XString GetFieldLine(DataAccessField *field) override { return GetStringValue(field); }
    XData GetByteArrayValue(DataAccessField *) override { return XData(); }
    XDate GetDateValue(DataAccessField *field) override {
        const FakeValue *v = ValueOf(field);
        return v ? v->date : XDate();
    }
    XDateTime GetDateTimeValue(DataAccessField *field) override {
        const FakeValue *v = ValueOf(field);
        return v ? v->dateTime : XDateTime();
    }
    XTime GetTimeValue(DataAccessField *field) override {
        const FakeValue *v = ValueOf(field);
        return v ? v->time : XTime();
    }
    int GetIntValue(DataAccessField *field) override {
        const FakeValue *v = ValueOf(field);
        return v ? static_cast<int>(v->number) : 0;
    }
    int GetLongValue(DataAccessField *field) override { return GetIntValue(field); }
    float GetFloatValue(DataAccessField *field) override {
        const FakeValue *v = ValueOf(field);
        return v ? static_cast<float>(v->number) : 0.0f;
    }
    double GetDoubleValue(DataAccessField *field) override {
        const FakeValue *v = ValueOf(field);
        return v ? v->number : 0.0;
    }
    bool GetBoolValue(DataAccessField *field) override {
        const FakeValue *v = ValueOf(field);
        return v ? v->flag : false;
    }
    XString GetBoolDigit(DataAccessField *field) override {
        return field ? XString(GetBoolValue(field) ? "1" : "0") : XString();
    }
    bool IsNull(DataAccessField *field) override {
        const FakeValue *v = ValueOf(field);
        return !v || v->isNull;
    }

private:
    bool Inside() {
        if (m_position >= 0 && m_position < static_cast<int>(rows.size()))
            return true;
        m_position = -1;
        return false;
    }
    const FakeValue *ValueOf(DataAccessField *field) const {
        auto *fake = dynamic_cast<FakeField *>(field);
        if (!fake || m_position < 0 || m_position >= static_cast<int>(rows.size()))
            return nullptr;
        const FakeRow &row = rows[m_position];
        if (fake->Column() < 0 || fake->Column() >= static_cast<int>(row.size()))
            return nullptr;
        return &row[fake->Column()];
    }

    std::vector<std::unique_ptr<FakeField>> m_fields;
    size_t m_executeCall = 0;
    bool m_open = false;
    int m_position = -1;
};
