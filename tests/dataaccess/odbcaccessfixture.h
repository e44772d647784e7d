// Test support for the ADO access layer: an access object that records its log and host lines and can
// run a test's steps as its extraction, and ADO objects of a test's own (a connection whose Errors a
// test fills, a record set that fails or answers as told) installed through the ADO factory.
// Header-only, shared by the connection, record and attendance-filter tests.
#pragma once

#include "dataaccess/odbcexpenginebase.h"

#include "platform/ado/adofactory.h"
#include "platform/ado/comerror.h"

#include "support/signalrecorder.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using testsupport::LogLine;

// An engine base whose extraction runs the test's steps, with its report signals recorded.
class TestAccess : public ODBCExpEngineBase {
public:
    explicit TestAccess(int flags = 3, int databaseType = 0) : ODBCExpEngineBase(flags) {
        SetDatabaseType(databaseType);
    }

    bool Execute(QMap<QString, QString>, int) override {
        if (steps)
            steps();
        return true;
    }
    // Runs one extraction as the host's "run" does, the steps inside the run's exception guard.
    bool Run(const QMap<QString, QString> &values, std::function<void()> run) {
        steps = std::move(run);
        return StartExecution(values, 1);
    }
    // Run values without a run (for RunValue), kept by the object.
    void SetRunValues(const QMap<QString, QString> &values) {
        m_ownValues = values;
        m_runValues = &m_ownValues;
    }

    // The messages logged at a level (all levels for -1), in order.
    std::vector<std::string> Messages(int level = -1) const {
        std::vector<std::string> out;
        for (const LogLine &line : log)
            if (level < 0 || line.level == level)
                out.push_back(line.message);
        return out;
    }
    bool Logged(const std::string &message) const {
        for (const LogLine &line : log)
            if (line.message == message)
                return true;
        return false;
    }
    // True when any log line contains the text.
    bool LogContains(const std::string &part) const {
        for (const LogLine &line : log)
            if (line.message.find(part) != std::string::npos)
                return true;
        return false;
    }

    using ODBCDataAccess::m_conditions;
    using ODBCDataAccess::m_keepConnection;
    using ODBCDataAccess::m_recordset;
    using RDEWriter::m_attFilterCount;

    // The base destructors still log; the recorder disconnects before them.
    testsupport::SignalRecorderOf<AppTaskBase> recorder{*this};
    // The log lines and the progress steps, as the recorder keeps them.
    std::vector<LogLine> &log = recorder.log;
    std::vector<std::string> &host = recorder.progress;
    std::function<void()> steps;

private:
    QMap<QString, QString> m_ownValues;
};

// A connection whose Open fails with a given COM error after putting the given provider errors into
// its Errors collection; every other operation works like a closed or opened connection.
class FakeConnection : public ado::Connection {
public:
    int Mode() const override { return mode; }
    void SetMode(int value) override { mode = value; }
    int ConnectionTimeout() const override { return connectionTimeout; }
    void SetConnectionTimeout(int seconds) override { connectionTimeout = seconds; }
    int CommandTimeout() const override { return commandTimeout; }
    void SetCommandTimeout(int seconds) override { commandTimeout = seconds; }
    void Open(const std::u16string &text, const std::u16string &, const std::u16string &, int) override {
        opened.push_back(text);
        errors.Clear();
        for (const ado::Error &error : openErrors)
            errors.Append(error);
        if (openFailure)
            throw *openFailure;
        open = true;
    }
    int State() const override { return open ? ado::adStateOpen : ado::adStateClosed; }
    void Close() override {
        if (closeFailure)
            throw *closeFailure;
        ++closes;
        open = false;
    }
    ado::ErrorCollection &Errors() override { return errors; }
    // The catalogue: schemaAnswer's record set, or, without one, a driver without catalogue functions.
    std::shared_ptr<ado::Recordset> OpenSchema(int schema,
                                               const std::vector<std::u16string> &restrictions) override {
        schemaRequests.push_back({schema, restrictions});
        if (schemaAnswer)
            return schemaAnswer(schema, restrictions);
        throw ado::MakeAdoError(ado::adErrFeatureNotAvailable, u"ADODB.Connection");
    }

    struct SchemaRequest {
        int schema;
        std::vector<std::u16string> restrictions;
    };
    std::vector<SchemaRequest> schemaRequests;
    std::function<std::shared_ptr<ado::Recordset>(int, const std::vector<std::u16string> &)> schemaAnswer;
    int mode = 0;
    int connectionTimeout = 0;
    int commandTimeout = 0;
    bool open = false;
    int closes = 0;
    std::vector<std::u16string> opened;
    std::vector<ado::Error> openErrors;
    std::shared_ptr<ado::ComError> openFailure;
    std::shared_ptr<ado::ComError> closeFailure;
    ado::ErrorCollection errors;
};

// A record set whose Open fails with a given COM error (after filling the connection's Errors), or,
// without one, opens on `rows` records of no fields; RecordCount answers `recordCount` (or throws
// when recordCountFailure is set).
class FakeRecordset : public ado::Recordset {
public:
    class NoFields : public ado::FieldCollection {
    public:
        int Count() const override { return 0; }
        std::shared_ptr<ado::Field> Item(const ado::Variant &) override {
            throw ado::ComError(ado::adErrItemNotFound);
        }
    };

    int CursorLocation() const override { return cursorLocation; }
    void SetCursorLocation(int value) override { cursorLocation = value; }
    int CursorType() const override { return cursorType; }
    void SetCursorType(int value) override { cursorType = value; }
    int LockType() const override { return lockType; }
    void SetLockType(int value) override { lockType = value; }
    void Open(const std::u16string &source, const std::shared_ptr<ado::Connection> &connection, int cursor,
              int lock, int options) override {
        sql = source;
        openCursor = cursor;
        openLock = lock;
        openOptions = options;
        if (openFailure) {
            if (auto *fake = dynamic_cast<FakeConnection *>(connection.get())) {
                fake->errors.Clear();
                for (const ado::Error &error : openErrors)
                    fake->errors.Append(error);
            }
            throw *openFailure;
        }
        open = true;
        position = 0;
    }
    int State() const override { return open ? ado::adStateOpen : ado::adStateClosed; }
    bool FailedAfterRunning() const override { return failedAfterRunning; }
    void Close() override {
        ++closes;
        open = false;
    }
    int RecordCount() const override {
        if (recordCountFailure)
            throw ado::ComError(ado::E_FAIL, u"Fake", u"no count");
        return recordCount;
    }
    bool AtBOF() const override { return rows == 0 || position < 0; }
    bool AtEOF() const override { return position >= rows; }
    void MoveFirst() override {
        if (rows == 0)
            throw ado::ComError(ado::adErrNoCurrentRecord, u"ADODB.Recordset", u"No current record.");
        position = 0;
    }
    void MoveNext() override {
        if (position >= rows)
            throw ado::ComError(ado::adErrNoCurrentRecord);
        ++position;
    }
    void MoveLast() override {
        if (rows == 0)
            throw ado::ComError(ado::adErrNoCurrentRecord);
        position = rows - 1;
    }
    ado::FieldCollection &Fields() override { return fields; }

    int cursorLocation = ado::adUseServer;
    int cursorType = ado::adOpenForwardOnly;
    int lockType = ado::adLockReadOnly;
    std::u16string sql;
    int openCursor = -5;
    int openLock = -5;
    int openOptions = -5;
    bool open = false;
    int closes = 0;
    int rows = 0;
    int position = 0;
    int recordCount = 0;
    bool recordCountFailure = false;
    std::vector<ado::Error> openErrors;
    std::shared_ptr<ado::ComError> openFailure;
    // With openFailure: the failure came from reading the result of a text that ran.
    bool failedAfterRunning = false;
    NoFields fields;
};

// Hands out the test's objects (or fails with the given HRESULTs) while installed.
class FakeFactory : public ado::Factory {
public:
    ado::HRESULT CreateConnection(std::shared_ptr<ado::Connection> &out) override {
        if (ado::Failed(connectionResult))
            return connectionResult;
        out = connection;
        return ado::S_OK;
    }
    ado::HRESULT CreateRecordset(std::shared_ptr<ado::Recordset> &out) override {
        if (ado::Failed(recordsetResult))
            return recordsetResult;
        auto recordset = std::make_shared<FakeRecordset>();
        if (prepareRecordset)
            prepareRecordset(*recordset);
        recordsets.push_back(recordset);
        out = recordset;
        return ado::S_OK;
    }

    ado::HRESULT connectionResult = ado::S_OK;
    ado::HRESULT recordsetResult = ado::S_OK;
    std::shared_ptr<FakeConnection> connection = std::make_shared<FakeConnection>();
    std::function<void(FakeRecordset &)> prepareRecordset;
    std::vector<std::shared_ptr<FakeRecordset>> recordsets;
};
