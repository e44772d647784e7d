// ODBC diagnostics turned into ADO errors.
#include "odbcdiagnostics.h"

#include "adoconstants.h"

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace ado {

// Turns the diagnostic records a failed ODBC call leaves on its handle into ADO errors, then picks
// the one failure code the caller sees. Records are appended first; the functions that build a
// ComError then look only at the first of them. A failed column read takes the other path, where
// its SQL state becomes a field status and nothing is thrown.
const char16_t kOdbcProviderSource[] = u"Microsoft OLE DB Provider for ODBC Drivers";

void AppendDiagnostics(short handleType, void *handle, ErrorCollection &errors) {
    if (!handle)
        return;
    // Records count from 1, and the first call that does not succeed, normally SQL_NO_DATA past
    // the last record, ends the loop.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLWCHAR probe[1];
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, probe, 0, &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        // The zero-length probe gave the length without the terminator, so one more unit is
        // reserved for it and cut off again below.
        std::u16string message(static_cast<size_t>(length) + 1, u'\0');
        rc = SQLGetDiagRecW(handleType, handle, record, state, &native,
                            reinterpret_cast<SQLWCHAR *>(&message[0]),
                            static_cast<SQLSMALLINT>(message.size()), &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        message.resize(std::min(static_cast<size_t>(length), message.size() - 1));
        std::string sqlState;
        for (int i = 0; i < 5 && state[i]; ++i)
            sqlState += static_cast<char>(state[i] < 128 ? state[i] : '?');
        const std::int32_t number = native != 0 ? native : static_cast<std::int32_t>(E_FAIL);
        errors.Append(Error(number, message, sqlState, native, kOdbcProviderSource));
    }
}

ComError ProviderError(const ErrorCollection &errors) {
    if (errors.Count() == 0)
        return ComError(E_FAIL, std::u16string(kOdbcProviderSource), std::nullopt);
    const Error &first = errors.Item(0);
    const std::string &state = first.SQLState();
    HRESULT code = E_FAIL;
    // Tested before class 42, which would also match 42S02. An empty state matches nothing and
    // stays E_FAIL.
    if (state == "42S02")
        code = DB_E_NOTABLE;
    else if (state.compare(0, 2, "42") == 0)
        code = DB_E_ERRORSINCOMMAND;
    else if (state == "HYT00" || state == "HYT01")
        code = DB_E_ABORTLIMITREACHED;
    return ComError(code, std::u16string(kOdbcProviderSource), first.Description());
}

int StatusOfFailedRead(const std::string &sqlState, bool dateKind) {
    // These states go before the class 22 test that would swallow them: 22007 is an overflow for a
    // date but a failed conversion for an integer.
    if (sqlState == "22003" || sqlState == "22008" ||
        (dateKind && (sqlState == "22007" || sqlState == "22018")))
        return adFieldDataOverflow;
    if (sqlState.compare(0, 2, "22") == 0 || sqlState == "07006")
        return adFieldCantConvertValue;
    return adFieldUnavailable;
}

ComError CatalogueError(const ErrorCollection &errors) {
    const std::string state = errors.Count() > 0 ? errors.Item(0).SQLState() : std::string();
    if (state == "IM001" || state == "HYC00")
        return MakeAdoError(adErrFeatureNotAvailable, u"ADODB.Connection");
    return ProviderError(errors);
}

} // namespace ado
