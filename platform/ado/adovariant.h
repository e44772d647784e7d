// The OLE Automation VARIANT of the ADO layer: a tagged value in which every field value of a
// record arrives. Types and their numbers are those of the Automation standard; a variant owns its
// text and array data, so copying and destroying need no VariantCopy/VariantClear calls.
#pragma once

#include "comerror.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ado {

using VarType = std::uint16_t;

constexpr VarType VT_EMPTY = 0;
constexpr VarType VT_NULL = 1;
constexpr VarType VT_I2 = 2;
constexpr VarType VT_I4 = 3;
constexpr VarType VT_R4 = 4;
constexpr VarType VT_R8 = 5;
constexpr VarType VT_CY = 6;
constexpr VarType VT_DATE = 7;
constexpr VarType VT_BSTR = 8;
constexpr VarType VT_BOOL = 11;
constexpr VarType VT_DECIMAL = 14;
constexpr VarType VT_I1 = 16;
constexpr VarType VT_UI1 = 17;
constexpr VarType VT_UI2 = 18;
constexpr VarType VT_UI4 = 19;
constexpr VarType VT_I8 = 20;
constexpr VarType VT_UI8 = 21;
constexpr VarType VT_INT = 22;
constexpr VarType VT_ARRAY = 0x2000;

constexpr std::uint8_t DECIMAL_NEG = 0x80;

// The OLE DECIMAL: value = (-1 if sign is DECIMAL_NEG) * (hi32 * 2^64 + lo64) / 10^scale, scale 0-28.
struct Decimal {
    std::uint8_t scale = 0;
    std::uint8_t sign = 0;
    std::uint32_t hi32 = 0;
    std::uint64_t lo64 = 0;
};

class Variant {
public:
    Variant() = default; // VT_EMPTY

    static Variant Null();
    static Variant I1(std::int8_t v);
    static Variant I2(std::int16_t v);
    static Variant I4(std::int32_t v);
    static Variant Int(std::int32_t v); // VT_INT
    static Variant I8(std::int64_t v);
    static Variant UI1(std::uint8_t v);
    static Variant UI2(std::uint16_t v);
    static Variant UI4(std::uint32_t v);
    static Variant UI8(std::uint64_t v);
    static Variant R4(float v);
    static Variant R8(double v);
    static Variant Currency(std::int64_t tenThousandths); // VT_CY: the value times 10000
    static Variant Date(double oleDate);                  // VT_DATE
    static Variant Bool(bool v);
    static Variant Dec(const Decimal &v);
    static Variant Bstr(std::u16string v);
    static Variant Bytes(std::vector<std::uint8_t> v); // VT_ARRAY | VT_UI1, a one-dimensional byte array

    // The type, with VT_ARRAY set for an array.
    VarType Type() const { return m_type; }
    bool IsArray() const { return (m_type & VT_ARRAY) != 0; }

    // Each reader answers for the types it names and gives 0 / empty for every other type.
    std::int64_t SignedValue() const;        // VT_I1, VT_I2, VT_I4, VT_INT, VT_I8
    std::uint64_t UnsignedValue() const;     // VT_UI1, VT_UI2, VT_UI4, VT_UI8
    float R4Value() const;                   // VT_R4
    double R8Value() const;                  // VT_R8
    double DateValue() const;                // VT_DATE: days since 1899-12-30, the fraction the time of day
    std::int64_t CurrencyValue() const;      // VT_CY
    bool BoolValue() const;                  // VT_BOOL
    const Decimal &DecimalValue() const;     // VT_DECIMAL
    const std::u16string &BstrValue() const; // VT_BSTR
    const std::vector<std::uint8_t> &ArrayData() const; // VT_ARRAY | VT_UI1: the bytes of the array

    // Back to VT_EMPTY.
    void Clear() { *this = Variant(); }

private:
    // One value at a time, of the alternative the type names: a record set keeps every cell of a
    // static result as a variant, so its size is that of the largest value alone. The signed
    // alternative also holds VT_CY.
    using Value = std::variant<std::int64_t, std::uint64_t, double, float, bool, Decimal, std::u16string,
                               std::vector<std::uint8_t>>;
    VarType m_type = VT_EMPTY;
    Value m_value;
};

// VariantChangeType: dest := src converted to type, one of VT_I2, VT_I4, VT_INT, VT_I8, VT_R4,
// VT_R8, VT_BOOL, VT_BSTR. Numbers (integers, floats, VT_DECIMAL, VT_CY, VT_BOOL, VT_DATE) and
// numeric text convert; integer targets round half to even. Returns S_OK, DISP_E_OVERFLOW when the
// value does not fit, DISP_E_TYPEMISMATCH for VT_NULL, arrays and text that is no number; dest is
// left unchanged on failure. VT_EMPTY converts as 0 (to VT_BSTR as "").
HRESULT ChangeType(Variant &dest, const Variant &src, VarType type);

// Parses a decimal number ("-12.50", "3", ".5", "1.5E+3") into an exact DECIMAL: the scale is the
// number of digits after the point less the exponent (never below 0), digits past a scale of 28 are
// rounded half away from zero. False for text that is no number or whose magnitude needs more than
// 96 bits.
bool ParseDecimal(const std::string &text, Decimal &out);

// The exact text of a DECIMAL, with its scale's digits ("-12.50").
std::string DecimalText(const Decimal &value);

// The OLE date of a calendar date and time of day (proleptic Gregorian calendar): whole days since
// 1899-12-30 plus the time as a fraction of a day; before that day the whole part is negative and
// the fraction still counts forward (1899-12-29 06:00 is -1.25).
double OleDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
               std::uint32_t nanoseconds = 0);

} // namespace ado
