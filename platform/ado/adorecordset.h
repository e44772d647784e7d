// An ADO record set: the result of one SQL text opened on a connection, walked record by record.
// With a static cursor (the default of the data-access layer) every row is fetched when the record
// set opens, so RecordCount is exact and the record set can move anywhere; with a forward-only
// cursor rows are fetched one at a time, RecordCount is -1 and MoveFirst runs the query again.
#pragma once

#include "adoconnection.h"
#include "adofieldcollection.h"

#include <memory>
#include <string>

namespace ado {

class Recordset {
public:
    virtual ~Recordset() = default;

    // Set before Open; setting them on an open record set throws ComError adErrObjectOpen.
    virtual int CursorLocation() const = 0; // adUseServer (the default) or adUseClient
    virtual void SetCursorLocation(int location) = 0;
    virtual int CursorType() const = 0; // adOpenForwardOnly (the default) or adOpenStatic
    virtual void SetCursorType(int type) = 0;
    virtual int LockType() const = 0; // adLockReadOnly (the default) or adLockPessimistic
    virtual void SetLockType(int type) = 0;

    // Runs the SQL text on the open connection. cursorType and lockType replace the properties
    // unless adOpenUnspecified / adLockUnspecified; options is adCmdText. The record set stands on
    // its first record (BOF and EOF both true for an empty result). Failures throw ComError:
    // adErrObjectOpen when already open, adErrInvalidConnection when the connection is closed or no
    // connection of this layer, and the provider's failure (DB_E_ERRORSINCOMMAND for an SQL error,
    // DB_E_ABORTLIMITREACHED for a time-out, E_FAIL otherwise) with the driver's errors put into the
    // connection's Errors collection.
    virtual void Open(const std::u16string &source, const std::shared_ptr<Connection> &connection,
                      int cursorType = adOpenUnspecified, int lockType = adLockUnspecified,
                      int options = adCmdText) = 0;
    virtual int State() const = 0; // adStateOpen or adStateClosed
    // After an Open that failed: true when the SQL text ran and reading its result (describing its
    // columns or fetching its first rows) failed, false when the text itself did not run. A caller
    // tells by it a question the database refused from a result that it could not deliver.
    virtual bool FailedAfterRunning() const = 0;
    // Closes an open record set (throws ComError adErrObjectClosed when closed); it may be opened again.
    virtual void Close() = 0;

    // The number of records (static cursor), -1 for a forward-only cursor.
    virtual int RecordCount() const = 0;
    // BOF: before the first record; EOF: after the last one.
    virtual bool AtBOF() const = 0;
    virtual bool AtEOF() const = 0;
    // Moves throw ComError adErrNoCurrentRecord when there is no record to move to (MoveNext at
    // EOF; MoveFirst or MoveLast on an empty result) and adErrObjectClosed when closed.
    virtual void MoveFirst() = 0;
    virtual void MoveNext() = 0;
    virtual void MoveLast() = 0;

    virtual FieldCollection &Fields() = 0;
};

} // namespace ado
