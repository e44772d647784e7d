// The field readers of the ADO access layer: how a query field's value is found in the current
// record, how the VARIANT it arrives in becomes text, a number, a date or a bool, the text readers
// that clean values for the tab-separated export files, and the schema questions (field count,
// names and type names) asked of an open record set.
#include "odbcdataaccess.h"

#include "dataaccessfield.h"
#include "libraries/core/xdate.h"
#include "platform/ado/adoconstants.h"
#include "platform/ado/adofactory.h"
#include "platform/ado/adofield.h"
#include "platform/ado/adofieldcollection.h"
#include "platform/ado/adorecordset.h"
#include "platform/ado/adovariant.h"
#include "platform/ado/comerror.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

using ado::Variant;

namespace {

// ADO's adFieldDoesNotExist: the status a reader reports when the record has no field for the key.
constexpr int kFieldDoesNotExist = 16;

XString FromUtf16(const std::u16string &text) {
    XString result;
    result.FromWide(text.data(), static_cast<int>(text.size()));
    return result;
}

// A floating value with four decimals, then without trailing zeros and without a trailing point,
// so 2.0 reads "2" and 1.23456 reads "1.2346".
XString RealText(double value) {
    XString text(value, 4);
    if (text.Find('.') < text.GetLength()) {
        text.TrimRight("0");
        text.TrimRight(".");
    }
    return text;
}

// The value of an OLE DECIMAL. All 96 bits of the magnitude count, so a value beyond 2^63 keeps its
// size and sign.
double DecimalValue(const ado::Decimal &d) {
    const double magnitude =
        static_cast<double>(d.hi32) * 18446744073709551616.0 + static_cast<double>(d.lo64);
    const double value = magnitude / std::pow(10.0, d.scale);
    return (d.sign & ado::DECIMAL_NEG) ? -value : value;
}

// Conversions of a floating value to int: the direct one, and the one through a 64-bit integer that
// keeps its low 32 bits. Values the target cannot hold (and NaN) give what the x86 conversion gives
// (the "integer indefinite" value) instead of undefined behaviour.
int DirectInt(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}

int Low32(std::uint64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }

int LowInt(double value) {
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0; // the low half of INT64_MIN
    return Low32(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

bool IsSignedType(ado::VarType type) {
    return type == ado::VT_I1 || type == ado::VT_I2 || type == ado::VT_I4 || type == ado::VT_INT ||
           type == ado::VT_I8;
}

bool IsUnsignedType(ado::VarType type) {
    return type == ado::VT_UI1 || type == ado::VT_UI2 || type == ado::VT_UI4 || type == ado::VT_UI8;
}

// The Oracle ODBC driver hands some integer columns over as negative DECIMALs of scale 0 whose
// magnitude is not to be trusted; such a value goes through the Automation conversion to the
// translator's own type. A failed conversion is a COM error.
bool IsOracleNegativeInteger(const ODBCDataAccess &access, const Variant &value) {
    if (!access.DbType().Has(DatabaseType::kOracleDecimals) || value.Type() != ado::VT_DECIMAL)
        return false;
    const ado::Decimal &d = value.DecimalValue();
    return (d.sign & ado::DECIMAL_NEG) && d.scale == 0;
}

Variant ChangedForOracle(ODBCDataAccess &access, const Variant &value, ado::VarType type) {
    Variant converted;
    const ado::HRESULT hr = ado::ChangeType(converted, value, type);
    if (ado::Failed(hr))
        throw ado::ComError(hr);
    access.JobLog(LogLevel::kWarning, "Possibly wrong type trying as Int", "ODBCDataAccess::TranslateInt");
    return converted;
}

// The translators proper. They raise a failed conversion as the COM error it is, so that a field
// reader can report it with the field's status; the public Translate operations turn it into an
// XException.
XString StringOf(ODBCDataAccess &access, const Variant &value) {
    const ado::VarType type = value.Type();
    if (IsSignedType(type))
        return XString(static_cast<int64>(value.SignedValue()));
    if (IsUnsignedType(type)) {
        XString text;
        text.Format(32, "%" PRIu64, value.UnsignedValue());
        return text;
    }
    switch (type) {
    case ado::VT_R4:
        return RealText(value.R4Value());
    case ado::VT_R8:
        return RealText(value.R8Value());
    case ado::VT_DECIMAL:
        if (IsOracleNegativeInteger(access, value))
            return XString(static_cast<int64>(ChangedForOracle(access, value, ado::VT_INT).SignedValue()));
        return RealText(DecimalValue(value.DecimalValue()));
    case ado::VT_DATE: {
        XDateTime dateTime;
        dateTime.SetFromOleDate(value.DateValue());
        return dateTime.Format("YYYY/MM/DD HH:NN:SS");
    }
    case ado::VT_BSTR:
        return FromUtf16(value.BstrValue());
    case ado::VT_BOOL:
        return XString(value.BoolValue() ? "True" : "False");
    default:
        return XString();
    }
}

// Shared by TranslateInt and TranslateLong, which differ only in how a floating value becomes int.
int IntOf(ODBCDataAccess &access, const Variant &value, int (*fromDouble)(double)) {
    const ado::VarType type = value.Type();
    if (type == ado::VT_I8)
        return Low32(static_cast<std::uint64_t>(value.SignedValue()));
    if (type == ado::VT_UI8)
        return Low32(value.UnsignedValue());
    if (IsSignedType(type))
        return static_cast<int>(value.SignedValue());
    if (IsUnsignedType(type))
        return Low32(value.UnsignedValue());
    switch (type) {
    case ado::VT_R4:
        return fromDouble(value.R4Value());
    case ado::VT_R8:
        return fromDouble(value.R8Value());
    case ado::VT_DECIMAL:
        if (IsOracleNegativeInteger(access, value))
            return static_cast<int>(ChangedForOracle(access, value, ado::VT_INT).SignedValue());
        return fromDouble(DecimalValue(value.DecimalValue()));
    case ado::VT_BSTR: {
        // Only plain digits count: a sign, a blank or a decimal point makes the text no integer.
        const XString text = FromUtf16(value.BstrValue());
        return IsAllDigits(text) ? text.ToInt() : 0;
    }
    case ado::VT_BOOL:
        return value.BoolValue() ? 1 : 0;
    default:
        return 0;
    }
}

double DoubleOf(ODBCDataAccess &access, const Variant &value, bool asFloat) {
    const ado::VarType type = value.Type();
    if (IsSignedType(type))
        return static_cast<double>(value.SignedValue());
    if (IsUnsignedType(type))
        return static_cast<double>(value.UnsignedValue());
    switch (type) {
    case ado::VT_R4:
        return value.R4Value();
    case ado::VT_R8:
        return value.R8Value();
    case ado::VT_DECIMAL:
        if (IsOracleNegativeInteger(access, value)) {
            const Variant converted = ChangedForOracle(access, value, asFloat ? ado::VT_R4 : ado::VT_R8);
            return asFloat ? converted.R4Value() : converted.R8Value();
        }
        return DecimalValue(value.DecimalValue());
    case ado::VT_CY:
        return asFloat ? 0.0 : static_cast<double>(value.CurrencyValue()) / 10000.0;
    case ado::VT_BSTR: {
        const XString text = FromUtf16(value.BstrValue());
        return text.IsNumber() ? text.ToDouble() : 0.0;
    }
    case ado::VT_BOOL:
        return value.BoolValue() ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

bool BoolOf(const Variant &value) {
    const ado::VarType type = value.Type();
    if (IsSignedType(type))
        return value.SignedValue() != 0;
    if (IsUnsignedType(type))
        return value.UnsignedValue() != 0;
    switch (type) {
    case ado::VT_R4:
        return value.R4Value() != 0;
    case ado::VT_R8:
        return value.R8Value() != 0;
    case ado::VT_DECIMAL: {
        // The whole magnitude is tested, so a value whose low 64 bits happen to be 0 is still true.
        const ado::Decimal &d = value.DecimalValue();
        return d.lo64 != 0 || d.hi32 != 0;
    }
    case ado::VT_BSTR: {
        const XString text = FromUtf16(value.BstrValue());
        return !text.IsEmpty() && text != "0";
    }
    case ado::VT_BOOL:
        return value.BoolValue();
    default:
        return false;
    }
}

// The failure of a field read: with the record's field at hand its status says more; when the record
// has no field for the key there is no field to ask, and the status is "does not exist".
XException FieldFailure(ODBCDataAccess &access, const ado::ComError &error, ado::Field *item) {
    if (item)
        return access.MakeFieldStatusException(error, *item);
    const XString text = access.FormatComError(error) +
                         " Field Status: " + ODBCDataAccess::FieldStatusText(kFieldDoesNotExist);
    return XException(text.GetText(), kFieldDoesNotExist);
}

} // namespace

bool ODBCDataAccess::IsNoValueFailure(const XException &failure) {
    const int status = failure.GetCode();
    return status == kFieldDoesNotExist || status == ado::adFieldCantConvertValue ||
           status == ado::adFieldDataOverflow;
}

namespace {

// Finds the field in the current record and hands it to read; none when there is nothing to read (no
// field, database type 2, no open query). A COM error on the way becomes the reader's XException.
template <class T, class Read>
T ReadField(ODBCDataAccess &access, DataAccessField *field, T none, Read read) {
    if (!field || access.DbType().Has(DatabaseType::kDirectDBaseFiles) || !access.GetRecordset())
        return none;
    std::shared_ptr<ado::Field> item;
    try {
        item = access.GetFieldItem(field);
        if (!item)
            return none;
        return read(*item);
    } catch (const ado::ComError &error) {
        throw FieldFailure(access, error, item.get());
    }
}

// The export files separate their fields by tabs: a value never brings one along.
XString CleanText(XString text) {
    text.Trim();
    text.RemoveChars("\t");
    return text;
}

XString BlankIf(const XString &text, const char *placeholder) {
    return text == placeholder ? XString() : text;
}

struct TypeName {
    int type;
    const char *name;
};

// ADO's DataTypeEnum values with the names the schema log prints.
const TypeName kTypeNames[] = {
    {0, "Empty"},
    {2, "SmallInt"},
    {3, "Integer"},
    {4, "Single"},
    {5, "Double"},
    {6, "Currency"},
    {7, "Date"},
    {8, "BSTR"},
    {9, "Dispatch"},
    {10, "Error"},
    {11, "Boolean"},
    {12, "Variant"},
    {13, "Unknown"},
    {14, "Decimal"},
    {16, "TinyInt"},
    {17, "UnsignedTinyInt"},
    {18, "UnsignedSmallInt"},
    {19, "UnsignedInt"},
    {20, "Big Int"},
    {21, "UnsignedBigInt"},
    {64, "File Time"},
    {72, "GUID"},
    {128, "Binary"},
    {129, "Char"},
    {130, "WChar"},
    {131, "Numeric"},
    {132, "User Defined"},
    {133, "DBDate"},
    {134, "DBTime"},
    {135, "DBTimeStamp"},
    {136, "Chapter"},
    {138, "Prop Variant"},
    {139, "Var Numeric"},
    {200, "VarChar"},
    {201, "LongVarChar"},
    {202, "VarWChar"},
    {203, "LongVarWChar"},
    {204, "VarBinary"},
    {205, "LongVarBinary"},
    {8192, "Array"},
};

Variant Position(int index) { return Variant::I2(static_cast<std::int16_t>(index)); }

} // namespace

// ---- value translation ----

XString ODBCDataAccess::TranslateString(const ado::Variant &value) {
    try {
        return StringOf(*this, value);
    } catch (const ado::ComError &error) {
        throw MakeComException(error);
    }
}

int ODBCDataAccess::TranslateInt(const ado::Variant &value) {
    try {
        return IntOf(*this, value, DirectInt);
    } catch (const ado::ComError &error) {
        throw MakeComException(error);
    }
}

int ODBCDataAccess::TranslateLong(const ado::Variant &value) {
    try {
        return IntOf(*this, value, LowInt);
    } catch (const ado::ComError &error) {
        throw MakeComException(error);
    }
}

float ODBCDataAccess::TranslateFloat(const ado::Variant &value) {
    try {
        return static_cast<float>(DoubleOf(*this, value, true));
    } catch (const ado::ComError &error) {
        throw MakeComException(error);
    }
}

double ODBCDataAccess::TranslateDouble(const ado::Variant &value) {
    try {
        return DoubleOf(*this, value, false);
    } catch (const ado::ComError &error) {
        throw MakeComException(error);
    }
}

bool ODBCDataAccess::TranslateBool(const ado::Variant &value) { return BoolOf(value); }

// ---- typed field readers ----
// Each reader looks at the value where the record set holds it (ValueRef), so no value is copied on
// its way to the translation.

XString ODBCDataAccess::GetStringValue(DataAccessField *field) {
    return ReadField(*this, field, XString(), [this](ado::Field &item) {
        Variant scratch;
        return StringOf(*this, item.ValueRef(scratch));
    });
}

int ODBCDataAccess::GetIntValue(DataAccessField *field) {
    return ReadField(*this, field, 0, [this](ado::Field &item) {
        Variant scratch;
        return IntOf(*this, item.ValueRef(scratch), DirectInt);
    });
}

int ODBCDataAccess::GetLongValue(DataAccessField *field) {
    return ReadField(*this, field, 0, [this](ado::Field &item) {
        Variant scratch;
        return IntOf(*this, item.ValueRef(scratch), LowInt);
    });
}

float ODBCDataAccess::GetFloatValue(DataAccessField *field) {
    return ReadField(*this, field, 0.0f, [this](ado::Field &item) {
        Variant scratch;
        return static_cast<float>(DoubleOf(*this, item.ValueRef(scratch), true));
    });
}

double ODBCDataAccess::GetDoubleValue(DataAccessField *field) {
    return ReadField(*this, field, 0.0, [this](ado::Field &item) {
        Variant scratch;
        return DoubleOf(*this, item.ValueRef(scratch), false);
    });
}

bool ODBCDataAccess::GetBoolValue(DataAccessField *field) {
    return ReadField(*this, field, false, [](ado::Field &item) {
        Variant scratch;
        return BoolOf(item.ValueRef(scratch));
    });
}

bool ODBCDataAccess::IsNull(DataAccessField *field) {
    if (field && DbType().Has(DatabaseType::kDirectDBaseFiles))
        return false;
    return ReadField(*this, field, true, [](ado::Field &item) {
        Variant scratch;
        return item.ValueRef(scratch).Type() == ado::VT_NULL;
    });
}

// Dates come only from VT_DATE values; no text is parsed. A date the provider could not represent
// (status adFieldDataOverflow) reads as unset.
XDate ODBCDataAccess::GetDateValue(DataAccessField *field) {
    return ReadField(*this, field, XDate(), [](ado::Field &item) {
        XDate date;
        if (item.Status() == ado::adFieldDataOverflow)
            return date;
        Variant scratch;
        const Variant &value = item.ValueRef(scratch);
        if (value.Type() == ado::VT_DATE)
            date.SetFromOleDate(value.DateValue());
        return date;
    });
}

XTime ODBCDataAccess::GetTimeValue(DataAccessField *field) {
    return ReadField(*this, field, XTime(), [](ado::Field &item) {
        XTime time;
        if (item.Status() == ado::adFieldDataOverflow)
            return time;
        Variant scratch;
        const Variant &value = item.ValueRef(scratch);
        if (value.Type() == ado::VT_DATE)
            time.SetFromOleDate(value.DateValue());
        return time;
    });
}

XDateTime ODBCDataAccess::GetDateTimeValue(DataAccessField *field) {
    return ReadField(*this, field, XDateTime(), [](ado::Field &item) {
        XDateTime dateTime;
        if (item.Status() == ado::adFieldDataOverflow)
            return dateTime;
        Variant scratch;
        const Variant &value = item.ValueRef(scratch);
        if (value.Type() == ado::VT_DATE)
            dateTime.SetFromOleDate(value.DateValue());
        return dateTime;
    });
}

// Binary values arrive as byte arrays (long ones through GetChunk), text as its ANSI bytes without a
// terminator. Any other value holds no bytes and gives an empty buffer. A failed read is logged and
// gives an empty buffer too: a missing picture must not end a run.
XData ODBCDataAccess::GetByteArrayValue(DataAccessField *field) {
    if (!field || DbType().Has(DatabaseType::kDirectDBaseFiles) || !m_recordset)
        return XData(XData::kDefaultBlock);
    try {
        std::shared_ptr<ado::Field> item = GetFieldItem(field);
        if (!item)
            return XData(XData::kDefaultBlock);
        const int size = item->ActualSize();
        const Variant value = (item->Attributes() & ado::adFldLong) ? item->GetChunk(size) : item->Value();
        if (value.IsArray()) {
            const std::vector<std::uint8_t> &bytes = value.ArrayData();
            int count = size < 0 ? 0 : size;
            if (count > static_cast<int>(bytes.size()))
                count = static_cast<int>(bytes.size());
            return XData(bytes.data(), count, XData::kDefaultBlock);
        }
        if (value.Type() == ado::VT_BSTR) {
            const XString text = FromUtf16(value.BstrValue());
            return XData(text.GetText(), text.GetLength(), XData::kDefaultBlock);
        }
    } catch (const ado::ComError &) {
        JobLog(LogLevel::kDebug, "Could not read ByteArray Field value from " + field->GetName());
    }
    return XData(XData::kDefaultBlock);
}

// ---- the record set and its schema ----

std::shared_ptr<ado::Recordset> ODBCDataAccess::CreateRecordset() {
    std::shared_ptr<ado::Recordset> recordset;
    const ado::HRESULT hr = ado::Factory::Current().CreateRecordset(recordset);
    if (ado::Failed(hr) || !recordset)
        XException::Raise(0, "Failed to create query object for: %s", BuildQuery().GetText());
    return recordset;
}

int ODBCDataAccess::GetFieldCount() {
    if (DbType().Has(DatabaseType::kDirectDBaseFiles) || !m_recordset)
        return 0;
    try {
        return m_recordset->Fields().Count();
    } catch (const ado::ComError &error) {
        throw MakeComException(error);
    }
}

XString ODBCDataAccess::GetFieldName(int index) {
    if (DbType().Has(DatabaseType::kDirectDBaseFiles) || !m_recordset)
        return XString();
    try {
        return FromUtf16(m_recordset->Fields().Item(Position(index))->Name());
    } catch (const ado::ComError &error) {
        throw MakeComException(error);
    }
}

XString ODBCDataAccess::DataTypeName(int index) {
    if (DbType().Has(DatabaseType::kDirectDBaseFiles) || !m_recordset)
        return XString();
    int type;
    try {
        type = m_recordset->Fields().Item(Position(index))->Type();
    } catch (const ado::ComError &error) {
        throw MakeComException(error);
    }
    for (const TypeName &entry : kTypeNames)
        if (entry.type == type)
            return XString(entry.name);
    return XString("UNKNOWN!");
}

// ---- field-text readers ----

XString ODBCDataAccess::GetFieldText(DataAccessField *field) { return CleanText(GetStringValue(field)); }

// The next two repeat GetFieldText's steps rather than call it, so an override of GetFieldText in a
// derived class does not reach them.
XString ODBCDataAccess::GetFieldTextNoZero(DataAccessField *field) {
    return BlankIf(CleanText(GetStringValue(field)), "0");
}

XString ODBCDataAccess::GetFieldTextNoNA(DataAccessField *field) {
    return BlankIf(CleanText(GetStringValue(field)), "N/A");
}

// A one-line value: line breaks become blanks. This class's own GetFieldText is meant, not an override.
XString ODBCDataAccess::GetFieldLine(DataAccessField *field) {
    if (!field)
        return XString();
    XString text = ODBCDataAccess::GetFieldText(field);
    text.Trim();
    text.Replace('\t', ' ');
    text.Replace('\r', ' ');
    text.Replace('\n', ' ');
    return text;
}

XString ODBCDataAccess::GetFieldLineNoZero(DataAccessField *field) {
    XString text = ODBCDataAccess::GetFieldLine(field);
    text.Trim();
    return BlankIf(text, "0");
}

XString ODBCDataAccess::GetBoolDigit(DataAccessField *field) {
    if (!field)
        return XString();
    return XString(GetBoolValue(field) ? "1" : "0");
}

// The source system writes 1 January 1900 where it has no date.
XDate ODBCDataAccess::GetDateValueNo1900(DataAccessField *field) {
    XDate date = GetDateValue(field);
    XDate noDate;
    noDate.SetYMD(1900, 1, 1);
    if (date == noDate)
        date.Clear();
    return date;
}
