// The ADO record set over unixODBC: column description, decoding of every column of a row into a
// variant at fetch time, the two cursor kinds and the field objects.
#include "odbcrecordset.h"

#include "odbcconnection.h"
#include "odbcdiagnostics.h"
#include "prefetchqueue.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace ado {

namespace {

const char16_t kSource[] = u"ADODB.Recordset";
const char16_t kFieldSource[] = u"ADODB.Field";
const char16_t kFieldsSource[] = u"ADODB.Fields";

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// How a column is read from the driver.
enum class Fetch { Text, Signed, Real4, Real8, Bit, Exact, Date, Time, Timestamp, Binary };

// One row per ODBC SQL type: the ADO type and variant type (signed and unsigned forms), how the
// column is fetched, whether it is long data, whether its text is wide, and its fixed ActualSize.
struct ColumnKind {
    SQLSMALLINT sqlType;
    int adoType;
    int adoTypeUnsigned;
    Fetch fetch;
    VarType vt;
    VarType vtUnsigned;
    bool isLong;
    bool wide;
    int fixedSize;
};

const ColumnKind kKinds[] = {
    {SQL_CHAR, adChar, adChar, Fetch::Text, VT_BSTR, VT_BSTR, false, false, 0},
    {SQL_VARCHAR, adVarChar, adVarChar, Fetch::Text, VT_BSTR, VT_BSTR, false, false, 0},
    {SQL_LONGVARCHAR, adLongVarChar, adLongVarChar, Fetch::Text, VT_BSTR, VT_BSTR, true, false, 0},
    {SQL_WCHAR, adWChar, adWChar, Fetch::Text, VT_BSTR, VT_BSTR, false, true, 0},
    {SQL_WVARCHAR, adVarWChar, adVarWChar, Fetch::Text, VT_BSTR, VT_BSTR, false, true, 0},
    {SQL_WLONGVARCHAR, adLongVarWChar, adLongVarWChar, Fetch::Text, VT_BSTR, VT_BSTR, true, true, 0},
    {SQL_GUID, adGUID, adGUID, Fetch::Text, VT_BSTR, VT_BSTR, false, true, 0},
    {SQL_DECIMAL, adNumeric, adNumeric, Fetch::Exact, VT_DECIMAL, VT_DECIMAL, false, false, 19},
    {SQL_NUMERIC, adNumeric, adNumeric, Fetch::Exact, VT_DECIMAL, VT_DECIMAL, false, false, 19},
    {SQL_TINYINT, adTinyInt, adUnsignedTinyInt, Fetch::Signed, VT_I1, VT_UI1, false, false, 1},
    {SQL_SMALLINT, adSmallInt, adUnsignedSmallInt, Fetch::Signed, VT_I2, VT_UI2, false, false, 2},
    {SQL_INTEGER, adInteger, adUnsignedInt, Fetch::Signed, VT_I4, VT_UI4, false, false, 4},
    {SQL_BIGINT, adBigInt, adUnsignedBigInt, Fetch::Signed, VT_I8, VT_UI8, false, false, 8},
    {SQL_BIT, adBoolean, adBoolean, Fetch::Bit, VT_BOOL, VT_BOOL, false, false, 2},
    {SQL_REAL, adSingle, adSingle, Fetch::Real4, VT_R4, VT_R4, false, false, 4},
    {SQL_FLOAT, adDouble, adDouble, Fetch::Real8, VT_R8, VT_R8, false, false, 8},
    {SQL_DOUBLE, adDouble, adDouble, Fetch::Real8, VT_R8, VT_R8, false, false, 8},
    {SQL_TYPE_DATE, adDBDate, adDBDate, Fetch::Date, VT_DATE, VT_DATE, false, false, 6},
    {SQL_DATE, adDBDate, adDBDate, Fetch::Date, VT_DATE, VT_DATE, false, false, 6},
    {SQL_TYPE_TIME, adDBTime, adDBTime, Fetch::Time, VT_DATE, VT_DATE, false, false, 6},
    {SQL_TIME, adDBTime, adDBTime, Fetch::Time, VT_DATE, VT_DATE, false, false, 6},
    {SQL_TYPE_TIMESTAMP, adDBTimeStamp, adDBTimeStamp, Fetch::Timestamp, VT_DATE, VT_DATE, false, false, 16},
    {SQL_TIMESTAMP, adDBTimeStamp, adDBTimeStamp, Fetch::Timestamp, VT_DATE, VT_DATE, false, false, 16},
    {SQL_BINARY, adBinary, adBinary, Fetch::Binary, VT_ARRAY | VT_UI1, VT_ARRAY | VT_UI1, false, false, 0},
    {SQL_VARBINARY, adVarBinary, adVarBinary, Fetch::Binary, VT_ARRAY | VT_UI1, VT_ARRAY | VT_UI1, false,
     false, 0},
    {SQL_LONGVARBINARY, adLongVarBinary, adLongVarBinary, Fetch::Binary, VT_ARRAY | VT_UI1, VT_ARRAY | VT_UI1,
     true, false, 0},
};

// A type the table does not know is read as wide text.
const ColumnKind kOtherKind = {0, adVarWChar, adVarWChar, Fetch::Text, VT_BSTR, VT_BSTR, false, true, 0};

const ColumnKind &KindOf(SQLSMALLINT sqlType) {
    for (const ColumnKind &kind : kKinds)
        if (kind.sqlType == sqlType)
            return kind;
    return kOtherKind;
}

struct Column {
    std::u16string name;
    const ColumnKind *kind;
    bool isUnsigned;
    bool nullable;
    int AdoType() const { return isUnsigned ? kind->adoTypeUnsigned : kind->adoType; }
    VarType Vt() const { return isUnsigned ? kind->vtUnsigned : kind->vt; }
};

struct Cell {
    Variant value;
    int status = adFieldOK;
    int actualSize = 0;
};

// The cells of one fetched row, and the driver's diagnostics of each value it failed to hand over
// (status adFieldUnavailable). Those are rare and kept by the row, so a cell costs no more for them.
struct Row : std::vector<Cell> {
    std::vector<std::pair<size_t, std::shared_ptr<const ErrorCollection>>> failures;

    const ErrorCollection *FailureOf(size_t column) const {
        for (const auto &failure : failures)
            if (failure.first == column)
                return failure.second.get();
        return nullptr;
    }
};

bool IsDateKind(Fetch fetch) {
    return fetch == Fetch::Date || fetch == Fetch::Time || fetch == Fetch::Timestamp;
}

// Reads a variable-length value in pieces until the driver has no more (ODBC hands long values out
// in parts; the indicator may not know the total).
template <typename Unit>
SQLRETURN ReadPieces(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::basic_string<Unit> &out,
                     bool &isNull) {
    Unit buffer[2048];
    const SQLLEN terminator = cType == SQL_C_BINARY ? 0 : static_cast<SQLLEN>(sizeof(Unit));
    isNull = false;
    for (bool first = true;; first = false) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, cType, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA)
            return first ? rc : SQL_SUCCESS;
        if (!Succeeded(rc))
            return rc;
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return SQL_SUCCESS;
        }
        const SQLLEN room = static_cast<SQLLEN>(sizeof buffer) - terminator;
        const SQLLEN bytes = (indicator == SQL_NO_TOTAL || indicator > room) ? room : indicator;
        out.append(buffer, static_cast<size_t>(bytes) / sizeof(Unit));
        if (rc == SQL_SUCCESS || bytes < room)
            return SQL_SUCCESS;
    }
}

bool ValidDate(int year, int month, int day) {
    return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool ValidTime(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 61;
}

// A value taken, with its ActualSize.
Cell Taken(Variant value, int actualSize) {
    Cell cell;
    cell.value = std::move(value);
    cell.actualSize = actualSize;
    return cell;
}

// No value, with the status that says why.
Cell Refused(int status) {
    Cell cell;
    cell.value = Variant::Null();
    cell.status = status;
    return cell;
}

// The value was SQL NULL (rc succeeded), or the driver could not hand it over. A value the driver
// refused to convert keeps the status that says so; any other failure of the read is the driver's
// (adFieldUnavailable), whose diagnostics the row takes right after (FetchRow).
Cell NoValue(SQLHSTMT stmt, SQLRETURN rc, const Column &column) {
    Cell cell;
    cell.value = Variant::Null();
    if (Succeeded(rc))
        return cell;
    ErrorCollection errors;
    AppendDiagnostics(SQL_HANDLE_STMT, stmt, errors);
    const std::string state = errors.Count() > 0 ? errors.Item(0).SQLState() : std::string();
    cell.status = StatusOfFailedRead(state, IsDateKind(column.kind->fetch));
    return cell;
}

// Reads a value of fixed size as the C type; false when it is NULL or refused (rc says which).
template <typename T>
bool GetFixed(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT cType, T &value, SQLRETURN &rc) {
    SQLLEN indicator = 0;
    rc = SQLGetData(stmt, number, cType, &value, sizeof value, &indicator);
    return Succeeded(rc) && indicator != SQL_NULL_DATA;
}

// A value of fixed size that every value of the C type gives, made into its variant by make.
template <typename T, typename Make>
Cell ReadFixed(SQLHSTMT stmt, SQLUSMALLINT number, const Column &column, SQLSMALLINT cType, Make make) {
    T value{};
    SQLRETURN rc = SQL_SUCCESS;
    if (!GetFixed(stmt, number, cType, value, rc))
        return NoValue(stmt, rc, column);
    return Taken(make(value), column.kind->fixedSize);
}

// Text and binary values come in pieces of any length.
Cell ReadText(SQLHSTMT stmt, SQLUSMALLINT number, const Column &column) {
    std::u16string text;
    bool isNull = false;
    const SQLRETURN rc = ReadPieces<char16_t>(stmt, number, SQL_C_WCHAR, text, isNull);
    if (!Succeeded(rc) || isNull)
        return NoValue(stmt, rc, column);
    const int size = static_cast<int>(text.size()) * (column.kind->wide ? 2 : 1);
    return Taken(Variant::Bstr(std::move(text)), size);
}

Cell ReadBinary(SQLHSTMT stmt, SQLUSMALLINT number, const Column &column) {
    std::basic_string<unsigned char> bytes;
    bool isNull = false;
    const SQLRETURN rc = ReadPieces<unsigned char>(stmt, number, SQL_C_BINARY, bytes, isNull);
    if (!Succeeded(rc) || isNull)
        return NoValue(stmt, rc, column);
    const int size = static_cast<int>(bytes.size());
    return Taken(Variant::Bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), size);
}

// The integer as the variant of type T; false when T cannot hold it.
template <typename T> bool NarrowSigned(SQLBIGINT v, Variant (*make)(T), Variant &value) {
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        return false;
    value = make(static_cast<T>(v));
    return true;
}

template <typename T> bool NarrowUnsigned(SQLUBIGINT v, Variant (*make)(T), Variant &value) {
    if (v > std::numeric_limits<T>::max())
        return false;
    value = make(static_cast<T>(v));
    return true;
}

// The column's integer (s when signed, u when unsigned) as its variant type.
bool IntegerVariant(VarType vt, SQLBIGINT s, SQLUBIGINT u, Variant &value) {
    switch (vt) {
    case VT_I1:
        return NarrowSigned<std::int8_t>(s, Variant::I1, value);
    case VT_I2:
        return NarrowSigned<std::int16_t>(s, Variant::I2, value);
    case VT_I4:
        return NarrowSigned<std::int32_t>(s, Variant::I4, value);
    case VT_I8:
        value = Variant::I8(s);
        return true;
    case VT_UI1:
        return NarrowUnsigned<std::uint8_t>(u, Variant::UI1, value);
    case VT_UI2:
        return NarrowUnsigned<std::uint16_t>(u, Variant::UI2, value);
    case VT_UI4:
        return NarrowUnsigned<std::uint32_t>(u, Variant::UI4, value);
    default:
        value = Variant::UI8(u);
        return true;
    }
}

// Integers are read at 64 bits and narrowed to the column's type, so a value beyond it overflows
// instead of wrapping.
Cell ReadInteger(SQLHSTMT stmt, SQLUSMALLINT number, const Column &column) {
    SQLBIGINT s = 0;
    SQLUBIGINT u = 0;
    SQLRETURN rc = SQL_SUCCESS;
    const bool got = column.isUnsigned ? GetFixed(stmt, number, SQL_C_UBIGINT, u, rc)
                                       : GetFixed(stmt, number, SQL_C_SBIGINT, s, rc);
    if (!got)
        return NoValue(stmt, rc, column);
    Variant value;
    if (IntegerVariant(column.Vt(), s, u, value))
        return Taken(std::move(value), column.kind->fixedSize);
    Cell cell = Refused(adFieldDataOverflow);
    cell.actualSize = column.kind->fixedSize;
    return cell;
}

// As text, so that no digit is lost on the way through a binary floating type.
Cell ReadExact(SQLHSTMT stmt, SQLUSMALLINT number, const Column &column) {
    std::basic_string<char> text;
    bool isNull = false;
    const SQLRETURN rc = ReadPieces<char>(stmt, number, SQL_C_CHAR, text, isNull);
    if (!Succeeded(rc) || isNull)
        return NoValue(stmt, rc, column);
    const size_t b = text.find_first_not_of(" \t");
    const size_t e = text.find_last_not_of(" \t");
    const std::string trimmed = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    Decimal d;
    if (ParseDecimal(trimmed, d))
        return Taken(Variant::Dec(d), column.kind->fixedSize);
    // A number too large for a DECIMAL overflows; any other text is no number.
    const bool numeric =
        !trimmed.empty() && trimmed.find_first_not_of("+-.0123456789eE") == std::string::npos;
    return Refused(numeric ? adFieldDataOverflow : adFieldCantConvertValue);
}

Cell ReadTime(SQLHSTMT stmt, SQLUSMALLINT number, const Column &column) {
    SQL_TIME_STRUCT t = {};
    SQLRETURN rc = SQL_SUCCESS;
    if (!GetFixed(stmt, number, SQL_C_TYPE_TIME, t, rc))
        return NoValue(stmt, rc, column);
    if (!ValidTime(t.hour, t.minute, t.second))
        return Refused(adFieldDataOverflow);
    return Taken(Variant::Date(OleDate(1899, 12, 30, t.hour, t.minute, t.second)), column.kind->fixedSize);
}

// Dates are read as timestamps, whose time part is then 0.
Cell ReadTimestamp(SQLHSTMT stmt, SQLUSMALLINT number, const Column &column) {
    SQL_TIMESTAMP_STRUCT ts = {};
    SQLRETURN rc = SQL_SUCCESS;
    if (!GetFixed(stmt, number, SQL_C_TYPE_TIMESTAMP, ts, rc))
        return NoValue(stmt, rc, column);
    // Outside the range an OLE date holds (years 100-9999), as "0000-00-00" of some sources.
    if (!ValidDate(ts.year, ts.month, ts.day) || !ValidTime(ts.hour, ts.minute, ts.second))
        return Refused(adFieldDataOverflow);
    return Taken(
        Variant::Date(OleDate(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, ts.fraction)),
        column.kind->fixedSize);
}

// Decodes one column of the current row; the status says when a value could not be taken.
Cell ReadCell(SQLHSTMT stmt, SQLUSMALLINT number, const Column &column) {
    switch (column.kind->fetch) {
    case Fetch::Text:
        return ReadText(stmt, number, column);
    case Fetch::Binary:
        return ReadBinary(stmt, number, column);
    case Fetch::Signed:
        return ReadInteger(stmt, number, column);
    case Fetch::Bit:
        return ReadFixed<unsigned char>(stmt, number, column, SQL_C_BIT,
                                        [](unsigned char bit) { return Variant::Bool(bit != 0); });
    case Fetch::Real4:
        return ReadFixed<SQLREAL>(stmt, number, column, SQL_C_FLOAT, Variant::R4);
    case Fetch::Real8:
        return ReadFixed<SQLDOUBLE>(stmt, number, column, SQL_C_DOUBLE, Variant::R8);
    case Fetch::Exact:
        return ReadExact(stmt, number, column);
    case Fetch::Time:
        return ReadTime(stmt, number, column);
    case Fetch::Date:
    case Fetch::Timestamp:
        return ReadTimestamp(stmt, number, column);
    }
    // Every kind of the enumeration has its reader above.
    return Refused(adFieldCantConvertValue);
}

} // namespace

struct OdbcRecordset::Result {
    bool open = false;
    bool forwardOnly = false;
    std::u16string sql;
    // A catalogue result (Connection::OpenSchema): its schema and restrictions instead of an SQL text.
    int schema = 0;
    std::vector<std::u16string> restrictions;
    std::vector<Column> columns;
    // Static cursor: every row, current is the index of the current one. Forward-only: the current
    // row only (none at EOF), current its number counted from 0.
    std::vector<Row> rows;
    size_t current = 0;
    bool bof = true;
    bool eof = true;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::vector<size_t> chunkOffsets; // GetChunk positions within the current record
    // Forward-only: the rows after the first, read ahead from the statement while the caller works.
    std::unique_ptr<PrefetchQueue<Row>> ahead;

    const Row *CurrentRow() const {
        if (!open || eof)
            return nullptr;
        return forwardOnly ? (rows.empty() ? nullptr : &rows[0]) : &rows[current];
    }
    void ResetChunks() { chunkOffsets.assign(columns.size(), 0); }
    // Stops the reading ahead and forgets the rows read; the statement is the caller's alone again.
    void StopReadingAhead() { ahead.reset(); }
    void FreeStatement() {
        StopReadingAhead();
        if (stmt) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            stmt = SQL_NULL_HSTMT;
        }
    }
};

namespace {

using Result = OdbcRecordset::Result;

// Fetches the next row of the statement into row; false at the end. A failing fetch throws the
// provider's error with its diagnostics in errors.
bool FetchRow(Result &result, Row &row, ErrorCollection &errors) {
    const SQLRETURN rc = SQLFetch(result.stmt);
    if (rc == SQL_NO_DATA)
        return false;
    if (!Succeeded(rc)) {
        AppendDiagnostics(SQL_HANDLE_STMT, result.stmt, errors);
        throw ProviderError(errors);
    }
    row.clear();
    row.failures.clear();
    row.reserve(result.columns.size());
    for (size_t i = 0; i < result.columns.size(); ++i) {
        row.push_back(ReadCell(result.stmt, static_cast<SQLUSMALLINT>(i + 1), result.columns[i]));
        // The diagnostics of the failed read are still the statement's: no call came after it. They
        // are taken here, on the thread that made the call.
        if (row.back().status == adFieldUnavailable) {
            auto failure = std::make_shared<ErrorCollection>();
            AppendDiagnostics(SQL_HANDLE_STMT, result.stmt, *failure);
            row.failures.emplace_back(i, std::move(failure));
        }
    }
    return true;
}

// The current row of a forward-only result, moved in (assign(1, row) would copy it).
void SetOnlyRow(Result &result, Row &&row) {
    result.rows.resize(1);
    result.rows[0] = std::move(row);
}

// A fetch that failed on the reading-ahead thread, with the driver's diagnostics of that fetch.
struct FetchFailure {
    ErrorCollection errors;
};

// The next row of a forward-only result, read ahead on a thread of its own; false at the end. A
// failing fetch throws the provider's error with its diagnostics in errors, at the row where it failed.
bool NextRow(Result &result, Row &row, ErrorCollection &errors) {
    if (!result.ahead)
        result.ahead = std::make_unique<PrefetchQueue<Row>>([&result](Row &next) {
            ErrorCollection fetchErrors;
            try {
                return FetchRow(result, next, fetchErrors);
            } catch (const ComError &) {
                throw FetchFailure{std::move(fetchErrors)};
            }
        });
    try {
        return result.ahead->Next(row);
    } catch (const FetchFailure &failure) {
        for (int i = 0; i < failure.errors.Count(); ++i)
            errors.Append(failure.errors.Item(i));
        throw ProviderError(errors);
    }
}

// Runs the SQL text on the result's statement.
void Execute(Result &result, ErrorCollection &errors) {
    std::u16string sql = result.sql;
    const SQLRETURN rc = SQLExecDirectW(result.stmt, reinterpret_cast<SQLWCHAR *>(&sql[0]),
                                        static_cast<SQLINTEGER>(sql.size()));
    if (!Succeeded(rc) && rc != SQL_NO_DATA) {
        AppendDiagnostics(SQL_HANDLE_STMT, result.stmt, errors);
        throw ProviderError(errors);
    }
}

// A search pattern of a catalogue function: null for a missing or empty restriction.
SQLWCHAR *Pattern(std::vector<std::u16string> &restrictions, size_t index, SQLSMALLINT &length) {
    length = 0;
    if (index >= restrictions.size() || restrictions[index].empty())
        return nullptr;
    length = static_cast<SQLSMALLINT>(restrictions[index].size());
    return reinterpret_cast<SQLWCHAR *>(&restrictions[index][0]);
}

// Runs the catalogue function of the result's schema; a driver without it is told apart from a
// catalogue that failed (CatalogueError).
void AskCatalogue(Result &result, ErrorCollection &errors) {
    SQLSMALLINT catalogLength = 0, schemaLength = 0, tableLength = 0, fourthLength = 0;
    SQLWCHAR *catalog = Pattern(result.restrictions, 0, catalogLength);
    SQLWCHAR *schema = Pattern(result.restrictions, 1, schemaLength);
    SQLWCHAR *table = Pattern(result.restrictions, 2, tableLength);
    SQLWCHAR *fourth = Pattern(result.restrictions, 3, fourthLength);
    const SQLRETURN rc = result.schema == adSchemaTables
                             ? SQLTablesW(result.stmt, catalog, catalogLength, schema, schemaLength, table,
                                          tableLength, fourth, fourthLength)
                             : SQLColumnsW(result.stmt, catalog, catalogLength, schema, schemaLength, table,
                                           tableLength, fourth, fourthLength);
    if (Succeeded(rc))
        return;
    AppendDiagnostics(SQL_HANDLE_STMT, result.stmt, errors);
    throw CatalogueError(errors);
}

void DescribeColumns(Result &result, ErrorCollection &errors) {
    SQLSMALLINT count = 0;
    if (!Succeeded(SQLNumResultCols(result.stmt, &count))) {
        AppendDiagnostics(SQL_HANDLE_STMT, result.stmt, errors);
        throw ProviderError(errors);
    }
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLWCHAR name[512];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!Succeeded(SQLDescribeColW(result.stmt, static_cast<SQLUSMALLINT>(i), name, 512, &nameLength,
                                       &type, &size, &digits, &nullable))) {
            AppendDiagnostics(SQL_HANDLE_STMT, result.stmt, errors);
            throw ProviderError(errors);
        }
        SQLLEN isUnsigned = SQL_FALSE;
        SQLColAttributeW(result.stmt, static_cast<SQLUSMALLINT>(i), SQL_DESC_UNSIGNED, nullptr, 0, nullptr,
                         &isUnsigned);
        Column column;
        column.name.assign(reinterpret_cast<const char16_t *>(name),
                           static_cast<size_t>(std::min<SQLSMALLINT>(nameLength, 511)));
        column.kind = &KindOf(type);
        column.isUnsigned = isUnsigned == SQL_TRUE && column.kind->fetch == Fetch::Signed;
        column.nullable = nullable != SQL_NO_NULLS;
        result.columns.push_back(column);
    }
}

// Loads the first row of a forward-only result, or every row of a static one.
void LoadRows(Result &result, ErrorCollection &errors) {
    result.rows.clear();
    result.current = 0;
    if (result.forwardOnly) {
        Row row;
        if (FetchRow(result, row, errors))
            result.rows.push_back(std::move(row));
    } else {
        Row row;
        while (FetchRow(result, row, errors))
            result.rows.push_back(std::move(row));
    }
    result.bof = result.eof = result.rows.empty();
    result.ResetChunks();
}

class OdbcField : public Field {
public:
    OdbcField(std::shared_ptr<Result> result, size_t index) : m_result(std::move(result)), m_index(index) {}

    Variant Value() const override { return CurrentValue(); }
    const Variant &ValueRef(Variant &) const override { return CurrentValue(); }
    std::u16string Name() const override { return ColumnOf().name; }
    int Type() const override { return ColumnOf().AdoType(); }
    int Attributes() const override {
        const Column &column = ColumnOf();
        return (column.kind->isLong ? adFldLong : 0) | (column.nullable ? adFldMayBeNull : 0);
    }
    int ActualSize() const override { return CurrentCell().actualSize; }
    // A status is an answer, never a failure: a reader that failed for want of a record (or of an open
    // record set) asks for it to explain that failure.
    int Status() const override {
        const Row *row = m_result->open ? m_result->CurrentRow() : nullptr;
        return row ? (*row)[m_index].status : adFieldUnavailable;
    }

    Variant GetChunk(int size) override {
        const Column &column = ColumnOf();
        if (!column.kind->isLong)
            throw MakeAdoError(adErrFeatureNotAvailable, kFieldSource);
        const Cell &cell = CurrentCell();
        if (cell.status != adFieldOK)
            throw MakeAdoError(DB_E_ERRORSOCCURRED, kFieldSource);
        if (size < 0)
            throw MakeAdoError(adErrInvalidArgument, kFieldSource);
        size_t &offset = m_result->chunkOffsets[m_index];
        if (cell.value.Type() == VT_BSTR) {
            const std::u16string &text = cell.value.BstrValue();
            if (offset >= text.size())
                return Variant::Null();
            const size_t count = static_cast<size_t>(column.kind->wide ? size / 2 : size);
            const std::u16string piece = text.substr(offset, count);
            offset += piece.size();
            return Variant::Bstr(piece);
        }
        if (cell.value.IsArray()) {
            const std::vector<std::uint8_t> &bytes = cell.value.ArrayData();
            if (offset >= bytes.size())
                return Variant::Null();
            const size_t count = std::min(bytes.size() - offset, static_cast<size_t>(size));
            std::vector<std::uint8_t> piece(bytes.begin() + static_cast<long>(offset),
                                            bytes.begin() + static_cast<long>(offset + count));
            offset += count;
            return Variant::Bytes(std::move(piece));
        }
        return cell.value; // VT_NULL
    }

private:
    const Column &ColumnOf() const {
        if (!m_result->open)
            throw MakeAdoError(adErrObjectClosed, kFieldSource);
        return m_result->columns[m_index];
    }
    const Row &CurrentRow() const {
        ColumnOf();
        const Row *row = m_result->CurrentRow();
        if (!row)
            throw MakeAdoError(adErrNoCurrentRecord, kFieldSource);
        return *row;
    }
    const Cell &CurrentCell() const { return CurrentRow()[m_index]; }
    const Variant &CurrentValue() const {
        const Row &row = CurrentRow();
        const Cell &cell = row[m_index];
        if (cell.status == adFieldUnavailable)
            if (const ErrorCollection *failure = row.FailureOf(m_index))
                throw ProviderError(*failure);
        if (cell.status != adFieldOK)
            throw MakeAdoError(DB_E_ERRORSOCCURRED, kFieldSource);
        return cell.value;
    }

    std::shared_ptr<Result> m_result;
    size_t m_index;
};

class OdbcFieldCollection : public FieldCollection {
public:
    explicit OdbcFieldCollection(const std::shared_ptr<Result> &result) : m_result(result) {}

    // Lets go of the field objects of the result before the record set opens another.
    void Forget() {
        m_items.clear();
        m_itemsOf = nullptr;
    }

    int Count() const override {
        return m_result && m_result->open ? static_cast<int>(m_result->columns.size()) : 0;
    }

    std::shared_ptr<Field> Item(const Variant &key) override {
        if (!m_result || !m_result->open)
            throw MakeAdoError(adErrObjectClosed, kFieldsSource);
        const size_t count = m_result->columns.size();
        switch (key.Type()) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_I8: {
            const std::int64_t index = key.SignedValue();
            if (index < 0 || static_cast<std::uint64_t>(index) >= count)
                throw MakeAdoError(adErrItemNotFound, kFieldsSource);
            return ItemAt(static_cast<size_t>(index));
        }
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
            if (key.UnsignedValue() >= count)
                throw MakeAdoError(adErrItemNotFound, kFieldsSource);
            return ItemAt(static_cast<size_t>(key.UnsignedValue()));
        case VT_BSTR: {
            auto lower = [](char16_t c) {
                return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
            };
            const std::u16string &name = key.BstrValue();
            for (size_t i = 0; i < count; ++i) {
                const std::u16string &candidate = m_result->columns[i].name;
                if (candidate.size() == name.size() &&
                    std::equal(candidate.begin(), candidate.end(), name.begin(),
                               [&](char16_t a, char16_t b) { return lower(a) == lower(b); }))
                    return ItemAt(i);
            }
            throw MakeAdoError(adErrItemNotFound, kFieldsSource);
        }
        default:
            throw MakeAdoError(adErrInvalidArgument, kFieldsSource);
        }
    }

private:
    // A reader asks for a field of every value it reads: each column's field object is made once
    // per result and handed out again.
    std::shared_ptr<Field> ItemAt(size_t index) {
        if (m_itemsOf != m_result.get()) {
            m_items.assign(m_result->columns.size(), nullptr);
            m_itemsOf = m_result.get();
        }
        std::shared_ptr<Field> &item = m_items[index];
        if (!item)
            item = std::make_shared<OdbcField>(m_result, index);
        return item;
    }

    const std::shared_ptr<Result> &m_result; // the record set's member: follows each new Open
    std::vector<std::shared_ptr<Field>> m_items;
    const Result *m_itemsOf = nullptr;
};

} // namespace

OdbcRecordset::OdbcRecordset() : m_fields(new OdbcFieldCollection(m_result)) {}

OdbcRecordset::~OdbcRecordset() {
    if (m_odbc)
        m_odbc->ReserveFor(nullptr);
    if (m_result) {
        m_result->FreeStatement();
        m_result->open = false;
    }
    if (m_odbc)
        m_odbc->Detach(this);
}

void OdbcRecordset::SetCursorLocation(int location) {
    if (State() == adStateOpen)
        throw MakeAdoError(adErrObjectOpen, kSource);
    m_cursorLocation = location;
}

void OdbcRecordset::SetCursorType(int type) {
    if (State() == adStateOpen)
        throw MakeAdoError(adErrObjectOpen, kSource);
    m_cursorType = type;
}

void OdbcRecordset::SetLockType(int type) {
    if (State() == adStateOpen)
        throw MakeAdoError(adErrObjectOpen, kSource);
    m_lockType = type;
}

int OdbcRecordset::State() const { return m_result && m_result->open ? adStateOpen : adStateClosed; }

void OdbcRecordset::RequireOpen() const {
    if (State() != adStateOpen)
        throw MakeAdoError(adErrObjectClosed, kSource);
}

void OdbcRecordset::Open(const std::u16string &source, const std::shared_ptr<Connection> &connection,
                         int cursorType, int lockType, int /*options*/) {
    if (State() == adStateOpen)
        throw MakeAdoError(adErrObjectOpen, kSource);
    m_failedAfterRunning = false;
    OdbcConnection *odbc = dynamic_cast<OdbcConnection *>(connection.get());
    if (!odbc || !odbc->Handle())
        throw MakeAdoError(adErrInvalidConnection, kSource);
    if (cursorType != adOpenUnspecified)
        m_cursorType = cursorType;
    if (lockType != adLockUnspecified)
        m_lockType = lockType;
    auto result = std::make_shared<Result>();
    result->sql = source;
    OpenResult(*odbc, std::move(result), Execute);
}

void OdbcRecordset::OpenSchema(OdbcConnection &connection, int schema,
                               const std::vector<std::u16string> &restrictions) {
    if (State() == adStateOpen)
        throw MakeAdoError(adErrObjectOpen, kSource);
    m_failedAfterRunning = false;
    connection.Errors().Clear();
    if (!connection.Handle())
        throw MakeAdoError(adErrObjectClosed, u"ADODB.Connection");
    if (schema != adSchemaTables && schema != adSchemaColumns)
        throw MakeAdoError(adErrFeatureNotAvailable, u"ADODB.Connection");
    // A catalogue is read whole: it is small, and its statement is then free at once.
    m_cursorType = adOpenStatic;
    auto result = std::make_shared<Result>();
    result->schema = schema;
    result->restrictions = restrictions;
    OpenResult(connection, std::move(result), AskCatalogue);
}

void OdbcRecordset::OpenResult(OdbcConnection &connection, std::shared_ptr<Result> result,
                               void (*run)(Result &, ErrorCollection &)) {
    OdbcConnection *odbc = &connection;
    odbc->ReserveFor(nullptr);
    ErrorCollection &errors = odbc->Errors();
    errors.Clear();

    static_cast<OdbcFieldCollection &>(*m_fields).Forget();
    // Only a forward-only cursor reads as it goes; every other cursor is served from the fetched rows.
    result->forwardOnly = m_cursorType == adOpenForwardOnly;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, odbc->Handle(), &result->stmt))) {
        result->stmt = SQL_NULL_HSTMT;
        AppendDiagnostics(SQL_HANDLE_DBC, odbc->Handle(), errors);
        throw ProviderError(errors);
    }
    try {
        // A driver without time-outs refuses the attribute; the query then runs without one.
        SQLSetStmtAttrW(result->stmt, SQL_ATTR_QUERY_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(odbc->CommandTimeout())), 0);
        run(*result, errors);
        m_failedAfterRunning = true;
        DescribeColumns(*result, errors);
        if (result->columns.empty()) {
            // A statement without a result leaves the record set closed, as ADO does.
            result->FreeStatement();
            m_result = result;
            m_failedAfterRunning = false;
            return;
        }
        LoadRows(*result, errors);
    } catch (...) {
        result->FreeStatement();
        throw;
    }
    m_failedAfterRunning = false;
    if (!result->forwardOnly)
        result->FreeStatement();
    result->open = true;
    m_result = result;
    if (m_odbc != odbc) {
        if (m_odbc)
            m_odbc->Detach(this);
        m_odbc = odbc;
    }
    m_odbc->Attach(this);
}

void OdbcRecordset::Close() {
    RequireOpen();
    m_odbc->ReserveFor(nullptr);
    m_result->FreeStatement();
    m_result->open = false;
    if (m_odbc) {
        m_odbc->Detach(this);
        m_odbc = nullptr;
    }
}

void OdbcRecordset::PauseReadingAhead() {
    if (m_result && m_result->ahead)
        m_result->ahead->Pause();
}

void OdbcRecordset::ConnectionClosing() {
    if (m_result) {
        m_result->FreeStatement();
        m_result->open = false;
    }
    m_odbc = nullptr;
}

int OdbcRecordset::RecordCount() const {
    RequireOpen();
    return m_result->forwardOnly ? -1 : static_cast<int>(m_result->rows.size());
}

bool OdbcRecordset::AtBOF() const {
    RequireOpen();
    return m_result->bof;
}

bool OdbcRecordset::AtEOF() const {
    RequireOpen();
    return m_result->eof;
}

void OdbcRecordset::MoveFirst() {
    RequireOpen();
    Result &r = *m_result;
    if (r.bof && r.eof)
        throw MakeAdoError(adErrNoCurrentRecord, kSource);
    if (!r.forwardOnly) {
        r.current = 0;
        r.eof = false;
    } else if (r.eof || r.current != 0) {
        // A forward-only cursor cannot scroll back: the query runs again, as ADO does.
        ErrorCollection &errors = m_odbc->Errors();
        m_odbc->ReserveFor(this);
        r.StopReadingAhead();
        SQLFreeStmt(r.stmt, SQL_CLOSE);
        Execute(r, errors);
        LoadRows(r, errors);
        r.bof = false; // the result had rows before; an empty rerun shows EOF only
    }
    r.ResetChunks();
}

void OdbcRecordset::MoveNext() {
    RequireOpen();
    Result &r = *m_result;
    if (r.eof)
        throw MakeAdoError(adErrNoCurrentRecord, kSource);
    if (!r.forwardOnly) {
        r.eof = ++r.current >= r.rows.size();
    } else {
        m_odbc->ReserveFor(this);
        Row row;
        if (NextRow(r, row, m_odbc->Errors())) {
            SetOnlyRow(r, std::move(row));
        } else {
            r.rows.clear();
            r.eof = true;
        }
        ++r.current;
    }
    r.ResetChunks();
}

void OdbcRecordset::MoveLast() {
    RequireOpen();
    Result &r = *m_result;
    if (r.bof && r.eof)
        throw MakeAdoError(adErrNoCurrentRecord, kSource);
    if (!r.forwardOnly) {
        r.current = r.rows.size() - 1;
        r.eof = false;
    } else {
        if (r.eof)
            MoveFirst();
        m_odbc->ReserveFor(this);
        Row row;
        while (!r.eof && NextRow(r, row, m_odbc->Errors())) {
            SetOnlyRow(r, std::move(row));
            ++r.current;
        }
    }
    r.ResetChunks();
}

FieldCollection &OdbcRecordset::Fields() { return *m_fields; }

} // namespace ado
