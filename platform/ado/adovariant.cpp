// VARIANT values, the conversions the data-access layer asks of VariantChangeType, exact decimal
// parsing and OLE dates.
#include "adovariant.h"

#include "platform/win32/win32text.h"

#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ado {

namespace {

using u128 = unsigned __int128;

// Builds tagged Variant values and converts between them. ChangeType first turns the source into a
// Number, which is either exact (sign, 128-bit magnitude, decimal scale) or a double, and derives
// the target from that, so integers, currency and decimals reach integer and text targets without
// floating-point loss. Numeric text enters through ParseDecimal; exact values leave as text
// through DecimalText, doubles through a %G format. Conversion failures are returned, not thrown,
// and the result is then left untouched.
const u128 kDecimalLimit = (static_cast<u128>(1) << 96); // magnitudes stay below 2^96
constexpr int kMaxScale = 28;

// 10^38 is the largest power that fits 128 bits; a scale within kMaxScale stays well below that.
u128 Pow10(int n) {
    u128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

u128 Magnitude(const Decimal &d) { return (static_cast<u128>(d.hi32) << 64) | d.lo64; }

// The loop runs at least once, so zero gives "0" and not an empty text; DecimalText relies on
// having a digit.
std::string MagnitudeText(u128 m) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    return digits;
}

// A number as an exact value (negative, magnitude, scale) or as a double.
struct Number {
    // Tells which members count: negative, magnitude and scale when true, real alone when false.
    bool exact = true;
    bool negative = false;
    u128 magnitude = 0;
    // The value is magnitude / 10^scale: 12.50 is magnitude 1250 with scale 2.
    int scale = 0;
    double real = 0;
};

Number FromSigned(std::int64_t v) {
    Number n;
    n.negative = v < 0;
    // Negating the lowest 64-bit value would overflow. Adding 1 first gives -9223372036854775807,
    // which can be negated, and the 1 is given back in 128 bits.
    n.magnitude = v < 0 ? static_cast<u128>(-(v + 1)) + 1 : static_cast<u128>(v);
    return n;
}

bool ToNumber(const Variant &v, Number &out) {
    switch (v.Type()) {
    // An empty variant counts as zero, whereas VT_NULL falls to the default branch and is no
    // number.
    case VT_EMPTY:
        out = Number();
        return true;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
        out = FromSigned(v.SignedValue());
        return true;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
        out = Number();
        out.magnitude = v.UnsignedValue();
        return true;
    case VT_BOOL:
        out = FromSigned(v.BoolValue() ? -1 : 0); // VARIANT_TRUE is -1
        return true;
    case VT_CY:
        out = FromSigned(v.CurrencyValue());
        // Currency is an integer count of ten-thousandths: 12.5 is held as 125000.
        out.scale = 4;
        return true;
    case VT_DECIMAL:
        out = Number();
        out.negative = (v.DecimalValue().sign & DECIMAL_NEG) != 0;
        out.magnitude = Magnitude(v.DecimalValue());
        out.scale = v.DecimalValue().scale;
        return true;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        out = Number();
        out.exact = false;
        out.real = v.Type() == VT_R4 ? v.R4Value() : v.Type() == VT_R8 ? v.R8Value() : v.DateValue();
        return true;
    // Text is trimmed of blanks and tabs, parsed as an exact decimal and sent once more through
    // the VT_DECIMAL case. Numeric text too large for a decimal, such as "1e300", therefore fails
    // here like text that is no number, and ChangeType reports a type mismatch, not an overflow.
    case VT_BSTR: {
        Decimal d;
        const std::string text = win32::Utf16ToAnsi(v.BstrValue());
        size_t b = 0, e = text.size();
        while (b < e && (text[b] == ' ' || text[b] == '\t'))
            ++b;
        while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
            --e;
        if (!ParseDecimal(text.substr(b, e - b), d))
            return false;
        return ToNumber(Variant::Dec(d), out);
    }
    default:
        return false;
    }
}

double ToDouble(const Number &n) {
    if (!n.exact)
        return n.real;
    const double value = static_cast<double>(n.magnitude) / std::pow(10.0, n.scale);
    return n.negative ? -value : value;
}

bool IsZero(const Number &n) { return n.exact ? n.magnitude == 0 : n.real == 0; }

// The value rounded half to even to an integer; false when it does not fit 64 bits.
bool ToInteger(const Number &n, std::int64_t &out) {
    if (!n.exact) {
        if (!std::isfinite(n.real))
            return false;
        const double r = std::nearbyint(n.real); // the default rounding mode is to nearest, ties to even
        // 2^63 is exact as a double but one above the largest 64-bit integer, hence >= at the top
        // and < at the bottom. The cast below is undefined outside this range.
        if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
            return false;
        out = static_cast<std::int64_t>(r);
        return true;
    }
    const u128 divisor = Pow10(n.scale);
    u128 q = n.magnitude / divisor;
    const u128 rem = n.magnitude % divisor;
    // Compares twice the remainder with the divisor to avoid fractions. 2.5 is 25 / 10: q = 2,
    // remainder 5, a tie with q even, so it stays 2; 3.5 has q = 3, which is odd, and becomes 4.
    // The sign plays no part, so -2.5 gives -2.
    if (rem * 2 > divisor || (rem * 2 == divisor && (q & 1) != 0))
        ++q;
    // The negative side reaches one further, to -2^63.
    const u128 limit = n.negative ? (static_cast<u128>(1) << 63) : (static_cast<u128>(1) << 63) - 1;
    if (q > limit)
        return false;
    // Builds the negative value without ever forming +2^63, which has no signed 64-bit form: for q
    // = 2^63 it negates 2^63 - 1 and subtracts 1. For q = 0 the subtraction wraps to all ones,
    // read as -1, and the result is 0 again.
    out = n.negative ? static_cast<std::int64_t>(-static_cast<std::int64_t>(q - 1) - 1)
                     : static_cast<std::int64_t>(q);
    return true;
}

// %G drops trailing zeros and changes to an exponent for large or tiny values: 1e20 with 15 digits
// reads "1E+20".
std::string RealText(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*G", digits, value);
    return text;
}

} // namespace

Variant Variant::Null() {
    Variant v;
    v.m_type = VT_NULL;
    return v;
}

// Every signed width is stored as std::int64_t, so that one std::get serves them all in
// SignedValue. The stored type must match what the accessors ask for, or std::get throws. Currency
// uses the same storage, but its tag keeps it out of SignedValue.
#define TVK_SIGNED_FACTORY(name, vt, ctype)                                                                  \
    Variant Variant::name(ctype value) {                                                                     \
        Variant v;                                                                                           \
        v.m_type = vt;                                                                                       \
        v.m_value.emplace<std::int64_t>(value);                                                              \
        return v;                                                                                            \
    }
// The unsigned counterpart, stored as std::uint64_t for UnsignedValue.
#define TVK_UNSIGNED_FACTORY(name, vt, ctype)                                                                \
    Variant Variant::name(ctype value) {                                                                     \
        Variant v;                                                                                           \
        v.m_type = vt;                                                                                       \
        v.m_value.emplace<std::uint64_t>(value);                                                             \
        return v;                                                                                            \
    }
TVK_SIGNED_FACTORY(I1, VT_I1, std::int8_t)
TVK_SIGNED_FACTORY(I2, VT_I2, std::int16_t)
TVK_SIGNED_FACTORY(I4, VT_I4, std::int32_t)
TVK_SIGNED_FACTORY(Int, VT_INT, std::int32_t)
TVK_SIGNED_FACTORY(I8, VT_I8, std::int64_t)
TVK_SIGNED_FACTORY(Currency, VT_CY, std::int64_t)
TVK_UNSIGNED_FACTORY(UI1, VT_UI1, std::uint8_t)
TVK_UNSIGNED_FACTORY(UI2, VT_UI2, std::uint16_t)
TVK_UNSIGNED_FACTORY(UI4, VT_UI4, std::uint32_t)
TVK_UNSIGNED_FACTORY(UI8, VT_UI8, std::uint64_t)
#undef TVK_SIGNED_FACTORY
#undef TVK_UNSIGNED_FACTORY

Variant Variant::R4(float value) {
    Variant v;
    v.m_type = VT_R4;
    v.m_value.emplace<float>(value);
    return v;
}

Variant Variant::R8(double value) {
    Variant v;
    v.m_type = VT_R8;
    v.m_value.emplace<double>(value);
    return v;
}

// Stored as a double like R8; only the type tag tells the two apart.
Variant Variant::Date(double oleDate) {
    Variant v;
    v.m_type = VT_DATE;
    v.m_value.emplace<double>(oleDate);
    return v;
}

Variant Variant::Bool(bool value) {
    Variant v;
    v.m_type = VT_BOOL;
    v.m_value.emplace<bool>(value);
    return v;
}

Variant Variant::Dec(const Decimal &value) {
    Variant v;
    v.m_type = VT_DECIMAL;
    v.m_value.emplace<Decimal>(value);
    return v;
}

Variant Variant::Bstr(std::u16string value) {
    Variant v;
    v.m_type = VT_BSTR;
    v.m_value.emplace<std::u16string>(std::move(value));
    return v;
}

Variant Variant::Bytes(std::vector<std::uint8_t> value) {
    Variant v;
    v.m_type = VT_ARRAY | VT_UI1;
    v.m_value.emplace<std::vector<std::uint8_t>>(std::move(value));
    return v;
}

// The accessors test the tag before std::get, so asking for the wrong type gives zero or an empty
// value instead of an exception.
std::int64_t Variant::SignedValue() const {
    switch (m_type) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
        return std::get<std::int64_t>(m_value);
    default:
        return 0;
    }
}

std::uint64_t Variant::UnsignedValue() const {
    switch (m_type) {
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
        return std::get<std::uint64_t>(m_value);
    default:
        return 0;
    }
}

float Variant::R4Value() const { return m_type == VT_R4 ? std::get<float>(m_value) : 0.0f; }
double Variant::R8Value() const { return m_type == VT_R8 ? std::get<double>(m_value) : 0.0; }
double Variant::DateValue() const { return m_type == VT_DATE ? std::get<double>(m_value) : 0.0; }
std::int64_t Variant::CurrencyValue() const { return m_type == VT_CY ? std::get<std::int64_t>(m_value) : 0; }
bool Variant::BoolValue() const { return m_type == VT_BOOL && std::get<bool>(m_value); }

// Returns a reference into this variant, or to a static zero for another type, so the reference is
// valid in both cases but must not outlive a change of the variant.
const Decimal &Variant::DecimalValue() const {
    static const Decimal zero;
    return m_type == VT_DECIMAL ? std::get<Decimal>(m_value) : zero;
}

const std::u16string &Variant::BstrValue() const {
    static const std::u16string empty;
    return m_type == VT_BSTR ? std::get<std::u16string>(m_value) : empty;
}

const std::vector<std::uint8_t> &Variant::ArrayData() const {
    static const std::vector<std::uint8_t> empty;
    return m_type == (VT_ARRAY | VT_UI1) ? std::get<std::vector<std::uint8_t>>(m_value) : empty;
}

// dest is assigned only after src has been read for the last time, so both may be the same object.
HRESULT ChangeType(Variant &dest, const Variant &src, VarType type) {
    // Text is copied as it stands before the numeric step, which would reject any text that is not
    // a number.
    if (type == VT_BSTR && src.Type() == VT_BSTR) {
        dest = src;
        return S_OK;
    }
    // Without this case an empty variant would pass through ToNumber as zero and read "0".
    if (type == VT_BSTR && src.Type() == VT_EMPTY) {
        dest = Variant::Bstr(u"");
        return S_OK;
    }
    Number n;
    // SQL NULL, binary data and text that does not parse end here for every target type.
    if (!ToNumber(src, n))
        return DISP_E_TYPEMISMATCH;
    std::int64_t i = 0;
    switch (type) {
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8: {
        if (!ToInteger(n, i))
            return DISP_E_OVERFLOW;
        // The range is tested after rounding: 32767.4 becomes 32767 and fits, while 32767.5 rounds
        // to the even 32768 and overflows.
        if (type == VT_I2 && (i < -32768 || i > 32767))
            return DISP_E_OVERFLOW;
        if ((type == VT_I4 || type == VT_INT) &&
            (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()))
            return DISP_E_OVERFLOW;
        dest = type == VT_I2    ? Variant::I2(static_cast<std::int16_t>(i))
               : type == VT_I4  ? Variant::I4(static_cast<std::int32_t>(i))
               : type == VT_INT ? Variant::Int(static_cast<std::int32_t>(i))
                                : Variant::I8(i);
        return S_OK;
    }
    case VT_R4: {
        const double d = ToDouble(n);
        // Only a finite value too large for a float is an overflow; infinities and NaN are passed
        // on.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            return DISP_E_OVERFLOW;
        dest = Variant::R4(static_cast<float>(d));
        return S_OK;
    }
    case VT_R8:
        dest = Variant::R8(ToDouble(n));
        return S_OK;
    case VT_BOOL:
        // Text has to be numeric here too: "0.00" gives false, "2" gives true, and a word is a
        // type mismatch.
        dest = Variant::Bool(!IsZero(n));
        return S_OK;
    case VT_BSTR: {
        std::string text;
        // A float is printed from its own value with 7 digits. At 15 digits the widened 0.1f would
        // show as 0.100000001490116.
        if (src.Type() == VT_R4)
            text = RealText(src.R4Value(), 7);
        else if (!n.exact)
            text = RealText(n.real, 15);
        else {
            // Exact values: their digits without trailing fraction zeros ("12.50" -> "12.5").
            Decimal d;
            // Repacks the number so that DecimalText can place the point. Magnitudes come from
            // 64-bit integers or 96-bit decimals, so the upper part fits hi32.
            d.scale = static_cast<std::uint8_t>(n.scale);
            d.sign = n.negative ? DECIMAL_NEG : 0;
            d.lo64 = static_cast<std::uint64_t>(n.magnitude);
            d.hi32 = static_cast<std::uint32_t>(n.magnitude >> 64);
            text = DecimalText(d);
            // Zeros are stripped only behind a point; otherwise "100" would shrink to "1". "3.00"
            // first becomes "3." and then loses the point as well.
            if (text.find('.') != std::string::npos) {
                while (text.back() == '0')
                    text.pop_back();
                if (text.back() == '.')
                    text.pop_back();
            }
            // A zero decimal may carry the sign bit: "-0.00" is stripped to "-0", which must read
            // as plain zero.
            if (text == "-0")
                text = "0";
        }
        dest = Variant::Bstr(win32::AnsiToUtf16(text.c_str()));
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Accepts an optional sign, digits with at most one point, and an optional exponent, and must use
// up the whole text, so blanks are refused. ".5" and "5." are valid, "." is not. Digits beyond 28
// decimal places are rounded off; a magnitude of 2^96 or more returns false.
bool ParseDecimal(const std::string &text, Decimal &out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::string digits; // significant digits, leading zeros dropped
    int fractionDigits = 0;
    bool anyDigit = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            // A dropped leading zero still counts as a fraction digit below: "0.05" leaves digits
            // "5" with two fraction digits.
            if (!(digits.empty() && c == '0'))
                digits += c;
            if (point)
                ++fractionDigits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return false;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            expNegative = text[i++] == '-';
        if (i >= text.size())
            return false;
        // The exponent stops growing once it reaches 100000, so a long run of digits cannot
        // overflow it, yet every digit is still consumed for the end-of-text test.
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i] - '0');
        if (expNegative)
            exponent = -exponent;
    }
    if (i != text.size())
        return false;
    // The exponent shifts the point: "1.25e1" has digits 125 and scale 2 - 1 = 1, which is 12.5.
    // "1e3" gets scale -3, made up by appending three zeros.
    long scale = fractionDigits - exponent;
    if (scale < 0) {
        // Zero has no digits and needs no padding, so "0e500" is valid. For other values the
        // length test comes before the append, which keeps a huge exponent from building a huge
        // string.
        if (!digits.empty()) {
            if (digits.size() + static_cast<size_t>(-scale) > 40)
                return false;
            digits.append(static_cast<size_t>(-scale), '0');
        }
        scale = 0;
    }
    if (scale > kMaxScale) {
        const size_t drop = static_cast<size_t>(scale - kMaxScale);
        // Pads in front so that at least one digit remains after the cut. "5e-29" has scale 29 and
        // drop 1: "5" becomes "05", the dropped 5 rounds up, and the kept 0 becomes 1 at scale 28.
        if (digits.size() < drop + 1)
            digits.insert(0, drop + 1 - digits.size(), '0');
        // Looks at the first dropped digit alone, so a tie rounds away from zero here, unlike the
        // half-to-even rule of ToInteger.
        const bool roundUp = digits[digits.size() - drop] >= '5';
        digits.resize(digits.size() - drop);
        scale = kMaxScale;
        u128 m = 0;
        if (digits.size() > 38)
            return false;
        for (char c : digits)
            m = m * 10 + static_cast<unsigned>(c - '0');
        // Done on the number and not on the text, so that a carry can run through nines: 99
        // becomes 100.
        if (roundUp)
            ++m;
        digits = MagnitudeText(m);
    }
    // Any 38 digits fit 128 bits, so the sum below cannot wrap before it is compared with the
    // 96-bit limit.
    if (digits.size() > 38)
        return false;
    u128 magnitude = 0;
    for (char c : digits)
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    if (magnitude >= kDecimalLimit)
        return false;
    out.scale = static_cast<std::uint8_t>(scale);
    // "-0" is stored without the sign, as plain zero.
    out.sign = negative && magnitude != 0 ? DECIMAL_NEG : 0;
    out.lo64 = static_cast<std::uint64_t>(magnitude);
    out.hi32 = static_cast<std::uint32_t>(magnitude >> 64);
    return true;
}

// Keeps all fraction digits, including trailing zeros. Magnitude 5 with scale 3 is padded to
// "0005", and the point goes before the last three digits: "0.005".
std::string DecimalText(const Decimal &value) {
    std::string digits = MagnitudeText(Magnitude(value));
    if (digits.size() <= value.scale)
        digits.insert(0, value.scale + 1 - digits.size(), '0');
    if (value.scale > 0)
        digits.insert(digits.size() - value.scale, 1, '.');
    if (value.sign & DECIMAL_NEG)
        digits.insert(0, 1, '-');
    return digits;
}

double OleDate(int year, int month, int day, int hour, int minute, int second, std::uint32_t nanoseconds) {
    // Days from 1970-01-01 of a proleptic Gregorian date (the civil-from-days inverse).
    auto daysFromCivil = [](long y, long m, long d) {
        // Years are counted from March, so January and February belong to the year before and a
        // leap day falls at the end of its year.
        y -= m <= 2;
        // Rounds the 400-year period downwards for negative years too, where plain division would
        // round towards zero; yoe thus stays within 0 to 399.
        const long era = (y >= 0 ? y : y - 399) / 400;
        const long yoe = y - era * 400;
        const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and
        // 1970-01-01.
        return era * 146097 + doe - 719468;
    };
    // OLE dates count from 1899-12-30, so 1900-01-01 is day 2.
    const long days = daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30);
    const double fraction = (hour * 3600.0 + minute * 60.0 + second + nanoseconds / 1e9) / 86400.0;
    // The time of day is always added away from zero, since the whole part names the day:
    // 1899-12-29 06:00 is day -1 with fraction 0.25, written -1.25 and not -0.75.
    return days >= 0 ? days + fraction : days - fraction;
}

} // namespace ado
