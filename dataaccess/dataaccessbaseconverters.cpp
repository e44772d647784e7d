// The column converters of the data-access base: each turns the source field of the column the writer
// is writing into the text of that column (or, for the field and value formatters, formats what it is
// given), and the phone-number layout they share with the bridge. Converters built on ColText, ColDate
// or the field-text reader go through those virtual operations, so the bridge's overrides apply to
// every one of them.
#include "dataaccessbase.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The whole text must equal the placeholder: with "0", the text "0" becomes empty while "10" and
// "0.0" stay.
XString EmptyIf(const XString &text, const char *placeholder) {
    return text == placeholder ? XString() : text;
}

// Every byte of set in the text replaced by a blank.
XString Blanked(XString text, const char *set) {
    // One blank per character keeps the length, so a CR LF pair leaves two blanks.
    for (const char *c = set; *c; ++c)
        text.Replace(*c, ' ');
    return text;
}

// Neither this nor IsNo takes digits; callers test "1" and "0" themselves, and a text that is
// neither yes nor no is left for them to decide.
bool IsYes(const XString &text) { return text.CompareNoCase("yes") == 0 || text.CompareNoCase("y") == 0; }
bool IsNo(const XString &text) { return text.CompareNoCase("no") == 0 || text.CompareNoCase("n") == 0; }

// Dates that the source systems store where they mean "no date".
XDate Ymd(int year, int month, int day) {
    XDate date;
    date.SetYMD(year, month, day);
    return date;
}
bool IsFirstOf1900(const XDate &date) { return date == Ymd(1900, 1, 1); }

// Phone layouts by number of digits: N takes the next digit, any other character is copied.
struct PhoneLayout {
    // Must equal the count of N in the pattern. The layout is chosen by this number and each N
    // consumes one digit, so fewer would drop digits and more would read past the number's end.
    int digits;
    const char *pattern;
};
// The 8 and 9 digit rows change nothing in the number, but they make it count as formatted: no
// complaint is raised and an extension is still written as " x...".
constexpr PhoneLayout kPhoneLayouts[] = {
    {7, "NNN-NNNN"},         {8, "NNNNNNNN"},          {9, "NNNNNNNNN"},          {10, "NNN NNN-NNNN"},
    {11, "+N-NNN-NNN-NNNN"}, {12, "+NN NNN NNN-NNNN"}, {13, "+NNN NNN NNN-NNNN"}, {14, "+NNNN NNN NNN-NNNN"},
};
// Room for the longest layout, which FormatPhoneNumber lays out in a buffer of this size.
constexpr int kLongestPhoneLayout = 18;
// Evaluated at compile time, so a new row that would overrun the buffer in FormatPhoneNumber stops
// the build.
constexpr bool LayoutsFit() {
    for (const PhoneLayout &layout : kPhoneLayouts) {
        int length = 0;
        while (layout.pattern[length] != '\0')
            ++length;
        // Equal length is allowed, as the buffer holds no terminator; the 14-digit pattern uses
        // all 18 characters.
        if (length > kLongestPhoneLayout)
            return false;
    }
    return true;
}
static_assert(LayoutsFit(), "a phone layout is longer than kLongestPhoneLayout");

// Extension markers, tried in this order; the first one found ends the number.
const char *const kExtensionMarkers[] = {"ext", "Ext", "x"};

// These spellings are what ColListKind returns, whatever the case of the source text.
const char *const kListKinds[] = {"activity", "athletic", "class", "enrollment", "lunch", "transit"};

} // namespace

// Strips the separators, cuts off an extension, then picks the layout by digit count. "(555)
// 123-4567 ext 12" shrinks to "5551234567ext12", splits into "5551234567" and "12", and comes out
// as "555 123-4567 x12".
XString FormatPhoneNumber(const XString &text, XString &complaint) {
    complaint = XString();
    if (text.IsEmpty())
        return XString();
    XString number(text);
    // Dots and plus signs are not removed, so "555.123.4567" fails the digit test below and comes
    // back unchanged with a complaint. The same happens to a number already laid out with a
    // leading "+".
    number.RemoveChars("() -");

    XString extension;
    // "ext" has to be tried before "x", which it contains: cutting at the "x" first would leave
    // "5551234567e", which is not all digits.
    for (const char *marker : kExtensionMarkers) {
        const char *found = number.FindText(marker);
        if (!found)
            continue;
        // The offset is taken and the extension copied before Truncate, because found points into
        // the number's own text.
        const int at = static_cast<int>(found - number.GetText());
        extension = number.Mid(at + static_cast<int>(std::strlen(marker)));
        number.Truncate(at);
        break;
    }

    XString laidOut;
    bool formatted = false;
    // A number left empty, as from "ext 5", matches no layout because none has 0 digits, so it
    // ends in the complaint.
    if (IsAllDigits(number)) {
        for (const PhoneLayout &layout : kPhoneLayouts) {
            if (layout.digits != number.GetLength())
                continue;
            // Laid out in a buffer and taken whole: no string per character.
            char laid[kLongestPhoneLayout];
            int length = 0, next = 0;
            // Ten digits with "NNN NNN-NNNN" take three digits, a copied blank, three digits, a
            // copied hyphen and four digits, giving a length of 12.
            for (const char *p = layout.pattern; *p; ++p)
                laid[length++] = (*p == 'N') ? *number[next++] : *p;
            laidOut.Assign(laid, length);
            formatted = true;
            break;
        }
    }
    // Reached for text with other characters in it and also for plain digits of an unlisted count,
    // such as 6 or 15.
    if (!formatted) {
        complaint =
            "Phone number: " + text +
            ", cannot parse into right format.  This means that the phone number in your database is not in phone number format.";
        laidOut = text;
    }
    // An unformatted number is the input text itself, which already carries its extension.
    if (formatted && !extension.IsEmpty())
        laidOut += " x" + extension;
    return laidOut;
}

// ---------------------------------------------------------------------------------------------------
// Text converters

XString DataAccessBase::ColText() {
    // Most text converters below start from this one. A column without a field hands null to the
    // reader, which gives "".
    return FormatCurrentField("", [this](DataAccessField *field) {
        XString text = GetFieldText(field);
        text.Trim();
        return Blanked(text, "\t\r\n");
    });
}

// Unlike ColText, tabs and line breaks inside the text are kept.
XString DataAccessBase::ColTrimmed() {
    return FormatCurrentField("", [this](DataAccessField *field) {
        XString text = GetFieldText(field);
        text.Trim();
        return text;
    });
}

XString DataAccessBase::ColUpper() {
    // This check, repeated in the converters below, keeps an overriding ColText from being called
    // outside a write.
    if (!GetCurrentColumn())
        return XString();
    XString text = ColText();
    text.MakeUpper();
    return text;
}

XString DataAccessBase::ColQuoted() {
    // Without the check, an empty text would be quoted outside a write instead of giving an empty
    // result.
    if (!GetCurrentColumn())
        return XString();
    return ColText().Quoted();
}

XString DataAccessBase::ColNoZero() {
    if (!GetCurrentColumn())
        return XString();
    return EmptyIf(ColText(), "0");
}

XString DataAccessBase::BlankZero(const XString &text) { return EmptyIf(text, "0"); }

XString DataAccessBase::ColZeroBlank() {
    if (!GetCurrentColumn())
        return XString();
    // Goes through the virtual ColNoZero, so an override of that changes this converter too.
    return ColNoZero();
}

XString DataAccessBase::ColNoNA() {
    if (!GetCurrentColumn())
        return XString();
    return EmptyIf(ColText(), "N/A");
}

XString DataAccessBase::ColPhoneNoNA() {
    if (!GetCurrentColumn())
        return XString();
    // The placeholder is emptied before formatting: an empty text gives an empty number without a
    // complaint, whereas "N/A" itself would be logged as unparsable.
    return FormatPhone(EmptyIf(ColText(), "N/A"));
}

XString DataAccessBase::ColNoLineBreaks() {
    if (!GetCurrentColumn())
        return XString();
    // ColText as defined here has already blanked these characters; the step matters when an
    // override returns text that still holds them.
    return Blanked(ColText(), "\r\n");
}

XString DataAccessBase::ColNoControls() {
    if (!GetCurrentColumn())
        return XString();
    return Blanked(ColText(), "\t\r\n");
}

XString DataAccessBase::FlattenText(const XString &text) { return Blanked(text, "\t\r\n"); }

XString DataAccessBase::ColCurrency() {
    // Two decimals after the sign: 12.5 becomes "$12.50", and a null field, read as 0, becomes
    // "$0.00".
    return FormatCurrentField(
        "", [this](DataAccessField *field) { return XString("$" + XString(GetDoubleValue(field), 2)); });
}

// ---------------------------------------------------------------------------------------------------
// Dates and times

XString DataAccessBase::ColDate() {
    return FormatCurrentField(
        "", [this](DataAccessField *field) { return XString(GetDateValue(field).Format(m_dateFormat)); });
}

XString DataAccessBase::FieldDateNo1900(DataAccessField *field) {
    bool hasColumn;
    // A field passed in is formatted even outside a write; only null falls back to the column
    // being written.
    field = FieldOrCurrent(field, hasColumn);
    if (!hasColumn)
        return XString();
    const XDate date = GetDateValue(field);
    return IsFirstOf1900(date) ? XString() : date.Format(m_dateFormat);
}

XString DataAccessBase::ColDateNo1900() {
    return FormatCurrentField("", [this](DataAccessField *field) {
        // A column without a field passes null, which reads as the (absent) current field again.
        return FieldDateNo1900(field);
    });
}

namespace {

// 1900-01-01, unset, day 0 (1600-01-01) and OLE day 0 (1899-12-30) all mean "no date".
bool IsDateSentinel(const XDate &date) {
    return IsFirstOf1900(date) || !date.IsSet() || date.GetDayNumber() == 0 || date == Ymd(1899, 12, 30);
}

} // namespace

XString DataAccessBase::FieldDateNoSentinel(DataAccessField *field) {
    bool hasColumn;
    field = FieldOrCurrent(field, hasColumn);
    if (!hasColumn)
        return XString();
    const XDate date = GetDateValue(field);
    return IsDateSentinel(date) ? XString() : date.Format(m_dateFormat);
}

XString DataAccessBase::ColDateNoSentinel() {
    return FormatCurrentField("",
                              [this](DataAccessField *field) { return XString(FieldDateNoSentinel(field)); });
}

XString DataAccessBase::ColDateNoZero() {
    if (!GetCurrentColumn())
        return XString();
    // Compares the formatted text, not the date, so it takes effect only where ColDate yields
    // exactly "0".
    return EmptyIf(ColDate(), "0");
}

XString DataAccessBase::ColTime() {
    return FormatCurrentField(
        "", [this](DataAccessField *field) { return XString(GetTimeValue(field).Format(m_timeFormat)); });
}

XString DataAccessBase::ColDateTime() {
    return FormatCurrentField("", [this](DataAccessField *field) {
        return XString(GetDateTimeValue(field).Format(m_dateTimeFormat));
    });
}

XString DataAccessBase::ColDateTimeAsDate() {
    // Reads the full date and time but formats it with the date format alone.
    return FormatCurrentField(
        "", [this](DataAccessField *field) { return XString(GetDateTimeValue(field).Format(m_dateFormat)); });
}

// ---------------------------------------------------------------------------------------------------
// Numbers

XString DataAccessBase::ColInt() {
    return FormatCurrentField(
        "", [this](DataAccessField *field) { return XString(XString(GetIntValue(field))); });
}

XString DataAccessBase::ColIntNoZero() {
    if (!GetCurrentColumn())
        return XString();
    // A null field reads as 0 and so comes out empty here, where ColInt writes "0".
    return EmptyIf(ColInt(), "0");
}

XString DataAccessBase::ColDoubleAsInt() {
    return FormatCurrentField("", [this](DataAccessField *field) {
        // Cuts toward zero rather than rounding: 2.9 gives 2 and -2.9 gives -2. The limit of
        // 9.2e18 lies just under the largest 64-bit integer, about 9.22e18.
        const double whole = std::trunc(GetDoubleValue(field));
        // Converting a value beyond the 64-bit range to an integer is undefined; such a value is printed
        // as the whole number it is.
        if (std::isfinite(whole) && std::fabs(whole) < 9.2e18)
            return XString(static_cast<int64>(whole));
        // NaN and infinities also end up here, since the finite test turns them away from the
        // cast.
        return XString(whole, 0);
    });
}

XString DataAccessBase::ColFloat() {
    return FormatCurrentField(
        "", [this](DataAccessField *field) { return XString(XString(GetFloatValue(field), 6)); });
}

XString DataAccessBase::FieldFloatRounded(DataAccessField *field) {
    bool hasColumn;
    field = FieldOrCurrent(field, hasColumn);
    if (!hasColumn)
        return XString();
    // Zero decimals round the value, so 2.7 gives "3", where ColDoubleAsInt would give "2".
    return XString(GetFloatValue(field), 0);
}

XString DataAccessBase::ColFloatRounded() {
    return FormatCurrentField("",
                              [this](DataAccessField *field) { return XString(FieldFloatRounded(field)); });
}

XString DataAccessBase::FieldIntNoZero(DataAccessField *field) {
    // Null gives an empty text at once; there is no fallback to the current field as in the date
    // formatters.
    if (!field)
        return XString();
    return EmptyIf(XString(GetIntValue(field)), "0");
}

// ---------------------------------------------------------------------------------------------------
// Flags

bool DataAccessBase::FieldBool(DataAccessField *field) {
    bool hasColumn;
    field = FieldOrCurrent(field, hasColumn);
    if (!hasColumn)
        return false;
    return GetBoolValue(field);
}

XString DataAccessBase::YesNo(bool value) { return value ? "Yes" : "No"; }

XString DataAccessBase::ColYesNo() {
    return FormatCurrentField(
        "No", [this](DataAccessField *field) { return XString(GetBoolValue(field) ? "Yes" : "No"); });
}

XString DataAccessBase::ColNoYes() {
    // The result outside a write is "Yes", the same as for a false or null field.
    return FormatCurrentField(
        "Yes", [this](DataAccessField *field) { return XString(GetBoolValue(field) ? "No" : "Yes"); });
}

XString DataAccessBase::FieldNoYes(DataAccessField *field) {
    // Null counts as false and so gives "Yes"; the current field is not consulted.
    return (field && GetBoolValue(field)) ? "No" : "Yes";
}

XString DataAccessBase::YesBlank(bool value) { return value ? "Yes" : ""; }

XString DataAccessBase::ColYesBlank() {
    return FormatCurrentField("", [this](DataAccessField *field) { return XString(FieldYesBlank(field)); });
}

XString DataAccessBase::FieldYesBlank(DataAccessField *field) {
    return (field && GetBoolValue(field)) ? "Yes" : "";
}

XString DataAccessBase::ColBoolDigit() {
    // Reads through the virtual FieldBool, so an override of it decides the digit.
    return FormatCurrentField(
        "0", [this](DataAccessField *field) { return XString(FieldBool(field) ? "1" : "0"); });
}

XString DataAccessBase::ColYesNoDigit() {
    if (!GetCurrentColumn())
        return XString();
    const XString text = ColText();
    if (text == "1" || IsYes(text))
        return "1";
    if (text == "0" || IsNo(text))
        return "0";
    // Text that is neither yes nor no stays empty instead of counting as "0".
    return XString();
}

bool DataAccessBase::ColIsTrue() {
    if (!GetCurrentColumn())
        return false;
    const XString text = ColText();
    // Everything unrecognised is false, including "X", which ColYN accepts as a yes.
    return text == "1" || IsYes(text);
}

XString DataAccessBase::ColYN() {
    if (!GetCurrentColumn())
        return XString();
    const XString text = ColText();
    // "X" counts as a yes here, as a ticked box would; ColYesNoDigit gives an empty text for it.
    if (text == "1" || text == "X" || IsYes(text))
        return "Y";
    if (text == "0" || IsNo(text))
        return "N";
    return XString();
}

// ---------------------------------------------------------------------------------------------------
// Kinds, prefixes and phones

XString DataAccessBase::ColListKind() {
    if (!GetCurrentColumn())
        return XString();
    const XString text = ColText();
    for (const char *kind : kListKinds) {
        // "Athletic" comes out as "athletic"; a text matching no kind is passed on below as
        // ColText gave it.
        if (text.CompareNoCase(kind) == 0)
            return kind;
    }
    return text;
}

XString DataAccessBase::GsPrefix(const XString &text) { return "gs_" + text; }

XString DataAccessBase::ColGsPrefixed() {
    if (!GetCurrentColumn())
        return XString();
    // Within a write an empty text still gets the prefix and gives "gs_"; outside one the result
    // is empty.
    return "gs_" + ColText();
}

XString DataAccessBase::ColPhone() {
    // An empty text formats to an empty text with no complaint, so nothing is logged outside a
    // write.
    if (!GetCurrentColumn())
        return FormatPhone(XString());
    return FormatPhone(ColText());
}
