// An ADO connection: one open session with a data source named by a connection string, and the
// Errors collection of its last failed call.
#pragma once

#include "adoconstants.h"
#include "adoerrorcollection.h"

#include <memory>
#include <string>
#include <vector>

namespace ado {

class Recordset;

class Connection {
public:
    virtual ~Connection() = default;

    // Set before Open; setting Mode on an open connection throws ComError adErrObjectOpen.
    virtual int Mode() const = 0; // adModeUnknown (the default), adModeRead, adModeShareExclusive
    virtual void SetMode(int mode) = 0;
    // Seconds; 0 waits without limit. Defaults 15 and 30.
    virtual int ConnectionTimeout() const = 0;
    virtual void SetConnectionTimeout(int seconds) = 0;
    virtual int CommandTimeout() const = 0; // applies to every query opened on the connection
    virtual void SetCommandTimeout(int seconds) = 0;

    // Opens the connection, synchronously. A non-empty user id or password is added to the string
    // as UID / PWD. Failures throw ComError: adErrObjectOpen when already open,
    // adErrProviderNotFound ("Provider cannot be found. It may not be properly installed.") for an
    // OLE DB provider other than MSDASQL, and the provider's failure (E_FAIL, source "Microsoft OLE
    // DB Provider for ODBC Drivers", the driver's first message as description) with every driver
    // error put into Errors.
    virtual void Open(const std::u16string &connectionString, const std::u16string &userId = u"",
                      const std::u16string &password = u"", int options = 0) = 0;
    virtual int State() const = 0; // adStateOpen or adStateClosed
    // Closes an open connection and every record set still open on it (throws ComError
    // adErrObjectClosed when closed); the connection may be opened again.
    virtual void Close() = 0;

    virtual ErrorCollection &Errors() = 0;

    // The driver's catalogue as a record set, as ADO's OpenSchema: adSchemaTables lists the tables
    // and views (the columns of ODBC's SQLTables, TABLE_NAME third), adSchemaColumns their columns
    // (those of SQLColumns, TABLE_NAME third and COLUMN_NAME fourth). The restrictions are catalogue,
    // schema, table name and, for columns, column name, each a search pattern of the driver; a missing
    // or empty one restricts nothing. Every row is fetched when the record set opens. Failures throw
    // ComError: adErrObjectClosed on a closed connection, adErrFeatureNotAvailable when the driver
    // has no such catalogue function (SQL state IM001 or HYC00), and the provider's failure otherwise,
    // each with the driver's errors put into Errors.
    virtual std::shared_ptr<Recordset> OpenSchema(int schema,
                                                  const std::vector<std::u16string> &restrictions) = 0;
};

} // namespace ado
