// The ADO record set over unixODBC. Every column of a fetched row is decoded into a variant at
// fetch time, because ODBC reads each column once and in order: text as SQL_C_WCHAR, dates and
// times as timestamps turned into OLE dates, exact numerics as text parsed into DECIMALs. A static
// cursor fetches the whole result at Open and frees the statement; a forward-only cursor keeps the
// statement and fetches on each move. SQLRowCount is never asked, since drivers need not know the
// row count of a SELECT.
#pragma once

#include "adorecordset.h"

#include <memory>
#include <string>
#include <vector>

namespace ado {

class OdbcConnection;

class OdbcRecordset : public Recordset {
public:
    OdbcRecordset();
    ~OdbcRecordset() override;
    OdbcRecordset(const OdbcRecordset &) = delete;
    OdbcRecordset &operator=(const OdbcRecordset &) = delete;

    int CursorLocation() const override { return m_cursorLocation; }
    void SetCursorLocation(int location) override;
    int CursorType() const override { return m_cursorType; }
    void SetCursorType(int type) override;
    int LockType() const override { return m_lockType; }
    void SetLockType(int type) override;

    void Open(const std::u16string &source, const std::shared_ptr<Connection> &connection,
              int cursorType = adOpenUnspecified, int lockType = adLockUnspecified,
              int options = adCmdText) override;
    int State() const override;
    bool FailedAfterRunning() const override { return m_failedAfterRunning; }
    void Close() override;

    // Opens the record set on a catalogue function of the driver instead of an SQL text, with a
    // static cursor (Connection::OpenSchema).
    void OpenSchema(OdbcConnection &connection, int schema, const std::vector<std::u16string> &restrictions);

    int RecordCount() const override;
    bool AtBOF() const override;
    bool AtEOF() const override;
    void MoveFirst() override;
    void MoveNext() override;
    void MoveLast() override;

    FieldCollection &Fields() override;

    // Called by the connection when it closes: the statement is freed and the record set closed.
    void ConnectionClosing();
    // Called by the connection before the caller or another record set uses it: a forward-only result stops
    // reading ahead (the rows read stay) and starts again when the caller needs more.
    void PauseReadingAhead();

    struct Result; // columns, fetched rows, the current position and the live statement

private:
    void RequireOpen() const;
    // Runs the new result's statement through run (SQLExecDirectW or a catalogue function) and loads it.
    void OpenResult(OdbcConnection &odbc, std::shared_ptr<Result> result,
                    void (*run)(Result &, ErrorCollection &));

    int m_cursorLocation = adUseServer;
    int m_cursorType = adOpenForwardOnly;
    int m_lockType = adLockReadOnly;
    // The connection the record set is open on; the connection closes its record sets before it
    // closes or goes, so this never dangles.
    OdbcConnection *m_odbc = nullptr;
    std::shared_ptr<Result> m_result; // shared with the field objects handed out
    std::unique_ptr<FieldCollection> m_fields;
    bool m_failedAfterRunning = false;
};

} // namespace ado
