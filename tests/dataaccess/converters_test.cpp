// The column converters of the data-access base, each against the values a source record may hold,
// with and without a column being written, and the phone-number layout.
#include "fakedataaccess.h"

#include "export/columnspec.h"

#include <gtest/gtest.h>

namespace {

using Converter = XString (DataAccessBase::*)();

// GoogleTest builds a new fixture object for each TEST_F, so a current column or served record set
// in one test does not reach the next. The shared field is created with index 0 and therefore
// reads the first value of whatever record is served.
class ConvertersTest : public ::testing::Test {
protected:
    // The converter's text while a column over a field holding value is being written.
    XString Convert(Converter converter, const FakeValue &value) {
        access.ServeRecord({value});
        // The spec carries an empty ColumnConverter because the converter under test is called
        // directly through the member pointer. The spec only supplies the field that the converter
        // reads.
        ColumnSpec spec(field, "F", ColumnConverter(), 0);
        access.SetCurrentColumn(&spec);
        XString text = (access.*converter)();
        // The spec is a local whose address was handed to access, and access outlives this call.
        // Without the reset it would keep a pointer to a destroyed object.
        access.SetCurrentColumn(nullptr);
        return text;
    }

    FakeDataAccess access;
    // Members are initialised in declaration order, and this initialiser calls NewField on access,
    // so field must stay declared after access.
    FakeField *field = access.NewField("F", 0);
};

struct Case {
    const char *name;
    Converter converter;
    FakeValue value;
    const char *expected;
};

// Shortens the text rows of the table below. Rows for numbers, dates, times and flags call the
// FakeValue factories directly, and a default FakeValue stands for an unset value.
FakeValue T(const std::string &text) { return FakeValue::Text(text); }

TEST_F(ConvertersTest, ColumnConvertersFormatTheCurrentField) {
    // Neighbouring rows mark where a rule stops. ColText turns a tab, CR or LF into one space each
    // and trims the ends, so "a\tb\r\nc" has one space after a and two after b. ColNoZero blanks
    // exactly "0" after trimming, but keeps "00". ColYN takes "X" but not "x", though it takes "y"
    // and "n". ColDoubleAsInt cuts towards zero, so -2.5 gives "-2", and 1e20, too large for a
    // 64-bit integer, still prints all its digits.
    const Case cases[] = {
        {"ColText trims and blanks controls", &DataAccessBase::ColText, T("  a\tb\r\nc \t"), "a b  c"},
        {"ColText of blanks and a tab", &DataAccessBase::ColText, T("   \t"), ""},
        {"ColTrimmed keeps inner controls", &DataAccessBase::ColTrimmed, T(" a\tb\r\n "), "a\tb"},
        {"ColUpper", &DataAccessBase::ColUpper, T(" MiXed \xe9"), "MIXED \xe9"},
        {"ColQuoted does not double quotes", &DataAccessBase::ColQuoted, T("say \"hi\""), "\"say \"hi\"\""},
        {"ColNoZero of 0", &DataAccessBase::ColNoZero, T(" 0 "), ""},
        {"ColNoZero of 00", &DataAccessBase::ColNoZero, T("00"), "00"},
        {"ColZeroBlank of 0", &DataAccessBase::ColZeroBlank, T("0"), ""},
        {"ColNoNA of N/A", &DataAccessBase::ColNoNA, T("N/A"), ""},
        {"ColNoNA of n/a", &DataAccessBase::ColNoNA, T("n/a"), "n/a"},
        {"ColPhoneNoNA of N/A", &DataAccessBase::ColPhoneNoNA, T("N/A"), ""},
        {"ColPhoneNoNA formats", &DataAccessBase::ColPhoneNoNA, T("5551234"), "555-1234"},
        {"ColNoLineBreaks", &DataAccessBase::ColNoLineBreaks, T("a\r\nb"), "a  b"},
        {"ColNoControls", &DataAccessBase::ColNoControls, T("a\tb"), "a b"},
        {"ColCurrency", &DataAccessBase::ColCurrency, FakeValue::Number(3.5), "$3.50"},
        {"ColCurrency rounds", &DataAccessBase::ColCurrency, FakeValue::Number(2.005001), "$2.01"},
        {"ColDate", &DataAccessBase::ColDate, FakeValue::Date(2026, 3, 7), "03/07/2026"},
        {"ColDate unset", &DataAccessBase::ColDate, FakeValue(), ""},
        {"ColDateNo1900 of 1900-01-01", &DataAccessBase::ColDateNo1900, FakeValue::Date(1900, 1, 1), ""},
        {"ColDateNo1900 of 1899-12-30", &DataAccessBase::ColDateNo1900, FakeValue::Date(1899, 12, 30),
         "12/30/1899"},
        {"ColDateNoSentinel of 1900-01-01", &DataAccessBase::ColDateNoSentinel, FakeValue::Date(1900, 1, 1),
         ""},
        {"ColDateNoSentinel of 1899-12-30", &DataAccessBase::ColDateNoSentinel, FakeValue::Date(1899, 12, 30),
         ""},
        {"ColDateNoSentinel of 1600-01-01", &DataAccessBase::ColDateNoSentinel, FakeValue::Date(1600, 1, 1),
         ""},
        {"ColDateNoSentinel of 1900-01-02", &DataAccessBase::ColDateNoSentinel, FakeValue::Date(1900, 1, 2),
         "01/02/1900"},
        {"ColDateNoZero", &DataAccessBase::ColDateNoZero, FakeValue::Date(2026, 12, 17), "12/17/2026"},
        {"ColTime", &DataAccessBase::ColTime, FakeValue::Time(14, 5, 9), "2:05:09 PM"},
        {"ColTime unset", &DataAccessBase::ColTime, FakeValue(), ""},
        {"ColDateTime", &DataAccessBase::ColDateTime, FakeValue::DateTime(2026, 3, 7, 9, 5, 3),
         "03/07/2026 9:05:03 AM"},
        {"ColDateTimeAsDate", &DataAccessBase::ColDateTimeAsDate, FakeValue::DateTime(2026, 3, 7, 9, 5, 3),
         "03/07/2026"},
        {"ColInt", &DataAccessBase::ColInt, FakeValue::Number(-42), "-42"},
        {"ColIntNoZero of 0", &DataAccessBase::ColIntNoZero, FakeValue::Number(0), ""},
        {"ColIntNoZero of 7", &DataAccessBase::ColIntNoZero, FakeValue::Number(7), "7"},
        {"ColYesNo true", &DataAccessBase::ColYesNo, FakeValue::Flag(true), "Yes"},
        {"ColYesNo false", &DataAccessBase::ColYesNo, FakeValue::Flag(false), "No"},
        {"ColNoYes true", &DataAccessBase::ColNoYes, FakeValue::Flag(true), "No"},
        {"ColNoYes false", &DataAccessBase::ColNoYes, FakeValue::Flag(false), "Yes"},
        {"ColYesBlank true", &DataAccessBase::ColYesBlank, FakeValue::Flag(true), "Yes"},
        {"ColYesBlank false", &DataAccessBase::ColYesBlank, FakeValue::Flag(false), ""},
        {"ColBoolDigit true", &DataAccessBase::ColBoolDigit, FakeValue::Flag(true), "1"},
        {"ColBoolDigit false", &DataAccessBase::ColBoolDigit, FakeValue::Flag(false), "0"},
        {"ColYesNoDigit Y", &DataAccessBase::ColYesNoDigit, T("Y"), "1"},
        {"ColYesNoDigit yes", &DataAccessBase::ColYesNoDigit, T("yEs"), "1"},
        {"ColYesNoDigit 1", &DataAccessBase::ColYesNoDigit, T("1"), "1"},
        {"ColYesNoDigit N", &DataAccessBase::ColYesNoDigit, T("N"), "0"},
        {"ColYesNoDigit No", &DataAccessBase::ColYesNoDigit, T("No"), "0"},
        {"ColYesNoDigit 2", &DataAccessBase::ColYesNoDigit, T("2"), ""},
        {"ColYN Yes", &DataAccessBase::ColYN, T("Yes"), "Y"},
        {"ColYN YES", &DataAccessBase::ColYN, T("YES"), "Y"},
        {"ColYN y", &DataAccessBase::ColYN, T("y"), "Y"},
        {"ColYN 1", &DataAccessBase::ColYN, T("1"), "Y"},
        {"ColYN X", &DataAccessBase::ColYN, T("X"), "Y"},
        {"ColYN x", &DataAccessBase::ColYN, T("x"), ""},
        {"ColYN No", &DataAccessBase::ColYN, T("No"), "N"},
        {"ColYN n", &DataAccessBase::ColYN, T("n"), "N"},
        {"ColYN 0", &DataAccessBase::ColYN, T("0"), "N"},
        {"ColYN True", &DataAccessBase::ColYN, T("True"), ""},
        {"ColYN empty", &DataAccessBase::ColYN, T(""), ""},
        {"ColDoubleAsInt 3.99", &DataAccessBase::ColDoubleAsInt, FakeValue::Number(3.99), "3"},
        {"ColDoubleAsInt -2.5", &DataAccessBase::ColDoubleAsInt, FakeValue::Number(-2.5), "-2"},
        {"ColDoubleAsInt beyond 64 bits", &DataAccessBase::ColDoubleAsInt, FakeValue::Number(1e20),
         "100000000000000000000"},
        {"ColFloat", &DataAccessBase::ColFloat, FakeValue::Number(1.5), "1.500000"},
        {"ColFloatRounded", &DataAccessBase::ColFloatRounded, FakeValue::Number(2.75), "3"},
        {"ColListKind Lunch", &DataAccessBase::ColListKind, T("Lunch"), "lunch"},
        {"ColListKind TRANSIT", &DataAccessBase::ColListKind, T("TRANSIT"), "transit"},
        {"ColListKind Lunches", &DataAccessBase::ColListKind, T("Lunches"), "Lunches"},
        {"ColGsPrefixed", &DataAccessBase::ColGsPrefixed, T(" 12 "), "gs_12"},
        {"ColPhone", &DataAccessBase::ColPhone, T("(555) 123-4567"), "555 123-4567"},
    };
    // Expectations do not stop the test, so one run reports each failing row, and the streamed
    // name tells which row it was.
    for (const Case &c : cases)
        EXPECT_STREQ(Convert(c.converter, c.value).GetText(), c.expected) << c.name;
}

// With no current column, text, number and date converters give an empty string, while the flag
// converters behave as if the flag were false: ColYesNo gives "No", ColNoYes "Yes" and
// ColBoolDigit "0".
TEST_F(ConvertersTest, OutsideAWriteColumnConvertersGiveTheirNoColumnResult) {
    struct NoColumn {
        const char *name;
        Converter converter;
        const char *expected;
    };
    const NoColumn cases[] = {
        {"ColText", &DataAccessBase::ColText, ""},
        {"ColQuoted", &DataAccessBase::ColQuoted, ""},
        {"ColCurrency", &DataAccessBase::ColCurrency, ""},
        {"ColDate", &DataAccessBase::ColDate, ""},
        {"ColInt", &DataAccessBase::ColInt, ""},
        {"ColYesNo", &DataAccessBase::ColYesNo, "No"},
        {"ColNoYes", &DataAccessBase::ColNoYes, "Yes"},
        {"ColYesBlank", &DataAccessBase::ColYesBlank, ""},
        {"ColBoolDigit", &DataAccessBase::ColBoolDigit, "0"},
        {"ColYN", &DataAccessBase::ColYN, ""},
        {"ColPhone", &DataAccessBase::ColPhone, ""},
        {"ColGsPrefixed", &DataAccessBase::ColGsPrefixed, ""},
        {"ColFloat", &DataAccessBase::ColFloat, ""},
        {"ColDoubleAsInt", &DataAccessBase::ColDoubleAsInt, ""},
    };
    // The record holds "1" so that a converter reading it by mistake would show up: ColText would
    // give "1" instead of the expected empty string. SetCurrentColumn is deliberately not called
    // in this test.
    access.ServeRecord({FakeValue::Text("1")});
    for (const NoColumn &c : cases)
        EXPECT_STREQ((access.*c.converter)().GetText(), c.expected) << c.name;
    EXPECT_FALSE(access.ColIsTrue());
    // The Field methods take their field as an argument rather than from the current column, so a
    // null pointer is their counterpart of having no column. It reads as false here and as empty
    // text in the next two checks.
    EXPECT_FALSE(access.FieldBool(nullptr));
    EXPECT_STREQ(access.FieldDateNo1900(nullptr).GetText(), "");
    EXPECT_STREQ(access.FieldFloatRounded(nullptr).GetText(), "");
}

// Here a column is current but has no field, which differs from having no column at all. ColInt
// gives "0" instead of "", ColCurrency "$0.00" instead of "", and ColQuoted a pair of quotes
// around nothing.
TEST_F(ConvertersTest, AColumnWithoutAFieldFormatsTheReadersNoFieldResults) {
    ColumnSpec spec(nullptr, "fixed", ColumnConverter(), 0);
    access.SetCurrentColumn(&spec);
    EXPECT_STREQ(access.ColText().GetText(), "");
    EXPECT_STREQ(access.ColQuoted().GetText(), "\"\"");
    EXPECT_STREQ(access.ColInt().GetText(), "0");
    EXPECT_STREQ(access.ColCurrency().GetText(), "$0.00");
    EXPECT_STREQ(access.ColDate().GetText(), "");
    EXPECT_STREQ(access.ColYesNo().GetText(), "No");
    EXPECT_STREQ(access.ColBoolDigit().GetText(), "0");
    // The spec is destroyed when the test body ends, before the fixture's access, so the pointer
    // is cleared first.
    access.SetCurrentColumn(nullptr);
}

TEST_F(ConvertersTest, FieldAndValueFormatters) {
    // The position in this list is the index given to NewField: the fixture's field reads the flag
    // at 0, zero reads index 1 and five reads index 2. Changing the order here means changing
    // those indexes too.
    access.ServeRecord({FakeValue::Flag(true), FakeValue::Number(0), FakeValue::Number(5)});
    FakeField *flag = field;
    FakeField *zero = access.NewField("Z", 1);
    FakeField *five = access.NewField("V", 2);

    EXPECT_TRUE(access.FieldBool(flag));
    EXPECT_STREQ(access.FieldNoYes(flag).GetText(), "No");
    // A null field counts as false, which the inverted formatter turns into "Yes", while
    // FieldYesBlank turns the same false into an empty string.
    EXPECT_STREQ(access.FieldNoYes(nullptr).GetText(), "Yes");
    EXPECT_STREQ(access.FieldYesBlank(flag).GetText(), "Yes");
    EXPECT_STREQ(access.FieldYesBlank(nullptr).GetText(), "");
    EXPECT_STREQ(access.FieldIntNoZero(zero).GetText(), "");
    EXPECT_STREQ(access.FieldIntNoZero(five).GetText(), "5");
    // A null field and a field holding 0 both come out empty, so the result alone cannot tell them
    // apart.
    EXPECT_STREQ(access.FieldIntNoZero(nullptr).GetText(), "");
    EXPECT_STREQ(access.FieldFloatRounded(five).GetText(), "5");

    // BlankZero compares text, not numeric value: "0" becomes empty but "0.0" is kept.
    EXPECT_STREQ(access.BlankZero("0").GetText(), "");
    EXPECT_STREQ(access.BlankZero("0.0").GetText(), "0.0");
    EXPECT_STREQ(access.FlattenText("a\tb\rc\nd").GetText(), "a b c d");
    EXPECT_STREQ(access.YesNo(true).GetText(), "Yes");
    EXPECT_STREQ(access.YesNo(false).GetText(), "No");
    EXPECT_STREQ(access.YesBlank(true).GetText(), "Yes");
    EXPECT_STREQ(access.YesBlank(false).GetText(), "");
    EXPECT_STREQ(access.GsPrefix("x").GetText(), "gs_x");
}

TEST_F(ConvertersTest, ColIsTrue) {
    struct BoolCase {
        const char *text;
        bool expected;
    };
    // The accepted spellings are narrow: "1", "yes" and "Y" count as true, while "true" and "2" do
    // not, so a nonzero number is not enough.
    const BoolCase cases[] = {{"1", true},  {"yes", true}, {"Y", true},  {"", false},
                              {"0", false}, {"no", false}, {"2", false}, {"true", false}};
    for (const BoolCase &c : cases) {
        access.ServeRecord({FakeValue::Text(c.text)});
        ColumnSpec spec(field, "F", ColumnConverter(), 0);
        access.SetCurrentColumn(&spec);
        EXPECT_EQ(access.ColIsTrue(), c.expected) << c.text;
        // Each pass makes its own spec, which dies at the end of the loop body, so the pointer is
        // cleared within the same pass.
        access.SetCurrentColumn(nullptr);
    }
}

// A bridge that changes ColText changes every converter built on it, also when it is bound through
// MakeConverter.
class ShoutingAccess : public FakeDataAccess {
public:
    // The constant "0" ignores the record and has a distinct result in the converters tested
    // below: empty from ColNoZero, "N" from ColYN and "gs_0" from ColGsPrefixed.
    XString ColText() override { return "0"; }
    // Declared only in the derived class, so binding it checks that MakeConverter also takes
    // member pointers that are not of type DataAccessBase.
    XString Tagged() { return "tag:" + ColText(); }
};

TEST(ConverterOverrides, ConvertersBuiltOnColTextTakeOnTheOverride) {
    ShoutingAccess access;
    FakeField *field = access.NewField("F", 0);
    // The record says "real" while the override says "0", so each result below shows which of the
    // two the converter read.
    access.ServeRecord({FakeValue::Text("real")});
    ColumnSpec spec(field, "F", ColumnConverter(), 0);
    access.SetCurrentColumn(&spec);
    EXPECT_STREQ(access.ColNoZero().GetText(), "");
    EXPECT_STREQ(access.ColQuoted().GetText(), "\"0\"");
    EXPECT_STREQ(access.ColYN().GetText(), "N");
    // The pointer names the base class method, yet the result is "gs_0" because that method calls
    // ColText virtually on the actual object.
    EXPECT_STREQ(access.MakeConverter(&DataAccessBase::ColGsPrefixed)().GetText(), "gs_0");
    EXPECT_STREQ(access.MakeConverter(&ShoutingAccess::Tagged)().GetText(), "tag:0");
    // ColTrimmed does not go through ColText: it still returns the record's text, so overriding
    // ColText leaves it unchanged.
    EXPECT_STREQ(access.ColTrimmed().GetText(), "real");
    access.SetCurrentColumn(nullptr);
}

TEST(FormatPhoneNumber, LaysOutNumbersByTheirDigits) {
    struct PhoneCase {
        const char *input;
        const char *expected;
        bool complaint;
    };
    // Seven digits split 3-4, and ten put the area code before a space. Eleven starting with 1
    // become "+1-800-555-1234". With twelve to fourteen, the last ten are laid out and the rest
    // become the prefix, so 4412345678901 gives "+441 234 567-8901". Eight or nine digits pass
    // unchanged without complaint, whereas five or fifteen pass unchanged with one. An extension
    // word shrinks to "x" and what follows loses its spaces, so "ext. 7" ends as "x.7".
    const PhoneCase cases[] = {
        {"555 1234", "555-1234", false},
        {"(555) 123-4567", "555 123-4567", false},
        {"1 (800) 555-1234", "+1-800-555-1234", false},
        {"12345678", "12345678", false},
        {"123456789", "123456789", false},
        {"441234567890", "+44 123 456-7890", false},
        {"4412345678901", "+441 234 567-8901", false},
        {"44123456789012", "+4412 345 678-9012", false},
        {"555-1234 x12", "555-1234 x12", false},
        {"555-1234 ext. 7", "555-1234 x.7", false},
        {"555-1234 Ext 9", "555-1234 x9", false},
        {"", "", false},
        {"12345", "12345", true},
        {"555-ABCD", "555-ABCD", true},
        {"123456789012345", "123456789012345", true},
        // An unformatted number is the text as given, whose extension is not written twice.
        {"12 x5", "12 x5", true},
        {"201.555.1234 x5", "201.555.1234 x5", true},
    };
    for (const PhoneCase &c : cases) {
        // The complaint starts with text in it, so an accepted number passes only if
        // FormatPhoneNumber clears the argument rather than leaving it untouched.
        XString complaint("stale");
        EXPECT_STREQ(FormatPhoneNumber(c.input, complaint).GetText(), c.expected) << c.input;
        // A rejected number is reported through the complaint while the return value stays the
        // input, and the message quotes that input exactly as given.
        if (c.complaint)
            EXPECT_STREQ(
                complaint.GetText(),
                (std::string("Phone number: ") + c.input +
                 ", cannot parse into right format.  This means that the phone number in your database is not in phone number format.")
                    .c_str());
        else
            EXPECT_STREQ(complaint.GetText(), "") << c.input;
    }
}

TEST(FormatPhone, LogsTheComplaintAtLevelSeven) {
    FakeDataAccess access;
    // The recorder is attached before the first FormatPhone call so that it catches the message,
    // and being declared after access it is destroyed before it.
    SignalRecorder recorder(access);
    EXPECT_STREQ(access.FormatPhone("555-ABCD").GetText(), "555-ABCD");
    EXPECT_STREQ(access.FormatPhone("5551234").GetText(), "555-1234");
    // Two numbers are formatted but only the first is rejected, so exactly one entry is expected.
    // ASSERT ends the test on a wrong count, which keeps the index below from reading an empty
    // list.
    ASSERT_EQ(recorder.Logged(7).size(), 1u);
    EXPECT_EQ(
        recorder.Logged(7)[0],
        "Phone number: 555-ABCD, cannot parse into right format.  This means that the phone number in your database is not in phone number format.");
}

} // namespace
