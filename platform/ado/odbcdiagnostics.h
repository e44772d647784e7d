// The driver's diagnostics of a failed ODBC call as ADO errors: each record of SQLGetDiagRecW
// becomes an Error (native error or E_FAIL as number, the message as description, the SQL state
// kept), and the call's failure a ComError of the ODBC provider.
#pragma once

#include "adoerrorcollection.h"
#include "comerror.h"

#include <string>

namespace ado {

// The source of every provider failure.
extern const char16_t kOdbcProviderSource[];

// Appends every diagnostic record of the handle (an SQL_HANDLE_* type and the handle).
void AppendDiagnostics(short handleType, void *handle, ErrorCollection &errors);

// The provider's failure after the errors were appended: its code from the first SQL state
// (DB_E_ERRORSINCOMMAND for class 42, DB_E_NOTABLE for 42S02, DB_E_ABORTLIMITREACHED for a time-out,
// else E_FAIL) and the first error's message as description.
ComError ProviderError(const ErrorCollection &errors);

// The field status of a value whose SQLGetData failed with that SQL state: adFieldDataOverflow for a
// value outside the C type's range (22003, 22008; for dates and times also 22007 and 22018),
// adFieldCantConvertValue for another value the driver refused to convert (class 22, 07006), and
// adFieldUnavailable for every other failure (no state at all included): the driver could not read
// the value, which is a read error and not an answer about the value.
int StatusOfFailedRead(const std::string &sqlState, bool dateKind);

// The failure of a catalogue function (SQLTables, SQLColumns) after the errors were appended: a
// driver, or a driver manager, that has no such function (SQL state IM001 or HYC00) gives
// adErrFeatureNotAvailable, as ADO's OpenSchema does for a schema its provider lacks; any other state
// the provider's failure.
ComError CatalogueError(const ErrorCollection &errors);

} // namespace ado
