// The VARIANT values of the ADO layer: exact decimal parsing, OLE dates, the conversions of
// ChangeType, the COM error texts and the per-thread COM count.
#include "platform/ado/adovariant.h"
#include "platform/ado/comerror.h"
#include "platform/ado/cominit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ado;

// A positive exponent is folded into the digits and a negative one adds to the scale: "1.5E+3"
// becomes 1500 at scale 0, "1.5e-3" gets scale 1 + 3 = 4.
TEST(AdoVariant, ParsesDecimalsExactlyKeepingTheirScale) {
    struct Case {
        const char *text;
        bool ok;
        const char *exact; // DecimalText of the result
        std::uint8_t scale;
    };
    const Case cases[] = {
        {"-12.50", true, "-12.50", 2},
        {"3", true, "3", 0},
        {".5", true, "0.5", 1},
        {"+7.", true, "7", 0},
        {"0.000", true, "0.000", 3},
        {"-0", true, "0", 0}, // no negative zero
        {"1.5E+3", true, "1500", 0},
        {"1.5e-3", true, "0.0015", 4},
        {"79228162514264337593543950335", true, "79228162514264337593543950335", 0},     // 2^96 - 1
        {"79228162514264337593543950336", false, "", 0},                                 // 2^96
        {"0.12345678901234567890123456789", true, "0.1234567890123456789012345679", 28}, // rounded
        {"123456789012345678.123456789012345678", false, "", 0}, // more than 96 bits at its scale
        {"", false, "", 0},
        {"abc", false, "", 0},
        {"1.2.3", false, "", 0},
        {"12 ", false, "", 0},
        {"1e", false, "", 0},
    };
    for (const Case &c : cases) {
        Decimal d;
        SCOPED_TRACE(c.text);
        ASSERT_EQ(ParseDecimal(c.text, d), c.ok);
        // A refused text is checked for its refusal alone; its exact and scale columns are not
        // compared.
        if (c.ok) {
            EXPECT_EQ(DecimalText(d), c.exact);
            EXPECT_EQ(d.scale, c.scale);
        }
    }
    Decimal d;
    ASSERT_TRUE(ParseDecimal("-12.50", d));
    // The number is the integer hi32 * 2^64 + lo64 divided by 10^scale, with the sign held apart:
    // 1250 at scale 2 is 12.50.
    EXPECT_EQ(d.lo64, 1250u);
    EXPECT_EQ(d.hi32, 0u);
    EXPECT_EQ(d.sign, DECIMAL_NEG);
    ASSERT_TRUE(ParseDecimal("18446744073709551616", d)); // 2^64 reaches the high word
    EXPECT_EQ(d.hi32, 1u);
    EXPECT_EQ(d.lo64, 0u);
}

// Before day zero the whole part counts days backwards while the fraction still counts the time of
// day forwards: 29 December 1899, 06:00 is -1 day and 0.25, written -1.25 and not -0.75.
TEST(AdoVariant, OleDatesCountDaysFrom30December1899) {
    struct Case {
        int y, mo, d, h, mi, s;
        double ole;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},    {1899, 12, 31, 0, 0, 0, 1.0},       {1900, 1, 1, 0, 0, 0, 2.0},
        {1899, 12, 29, 6, 0, 0, -1.25},  {2024, 2, 29, 12, 0, 0, 45351.5},   {1900, 3, 1, 0, 0, 0, 61.0},
        {100, 1, 1, 0, 0, 0, -657434.0}, {9999, 12, 31, 0, 0, 0, 2958465.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(OleDate(c.y, c.mo, c.d, c.h, c.mi, c.s), c.ole) << c.y << "-" << c.mo << "-" << c.d;
    // The last argument counts nanoseconds, here half a second as a fraction of the 86400 seconds
    // of a day.
    EXPECT_DOUBLE_EQ(OleDate(1899, 12, 30, 0, 0, 0, 500000000), 0.5 / 86400);
}

TEST(AdoVariant, ChangeTypeConvertsNumbersAndRefusesWhatIsNone) {
    // The decimals are built field by field, so this test does not depend on ParseDecimal.
    Decimal minus7;
    minus7.sign = DECIMAL_NEG;
    minus7.lo64 = 7;
    Decimal minus1250;
    minus1250.sign = DECIMAL_NEG;
    minus1250.lo64 = 1250;
    minus1250.scale = 2;
    Decimal big;
    big.hi32 = 1;

    Variant out;
    ASSERT_EQ(ChangeType(out, Variant::Dec(minus7), VT_INT), S_OK);
    EXPECT_EQ(out.Type(), VT_INT);
    EXPECT_EQ(out.SignedValue(), -7);
    ASSERT_EQ(ChangeType(out, Variant::Dec(minus7), VT_R4), S_OK);
    EXPECT_FLOAT_EQ(out.R4Value(), -7.0f);
    ASSERT_EQ(ChangeType(out, Variant::Dec(minus1250), VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(out.R8Value(), -12.5);
    // The text form drops the trailing zero of 12.50, which DecimalText keeps.
    ASSERT_EQ(ChangeType(out, Variant::Dec(minus1250), VT_BSTR), S_OK);
    EXPECT_EQ(out.BstrValue(), u"-12.5");
    // Integer targets round half to even.
    ASSERT_EQ(ChangeType(out, Variant::Dec(minus1250), VT_I4), S_OK);
    EXPECT_EQ(out.SignedValue(), -12);
    // 2.5 going to 2 and 3.5 going to 4 rules out both truncation (2, 3) and rounding half away
    // from zero (3, 4).
    ASSERT_EQ(ChangeType(out, Variant::R8(2.5), VT_I4), S_OK);
    EXPECT_EQ(out.SignedValue(), 2);
    ASSERT_EQ(ChangeType(out, Variant::R8(3.5), VT_I2), S_OK);
    EXPECT_EQ(out.SignedValue(), 4);
    // Blanks around a number are accepted here, although ParseDecimal itself refuses "12 ".
    ASSERT_EQ(ChangeType(out, Variant::Bstr(u" 42 "), VT_I4), S_OK);
    EXPECT_EQ(out.SignedValue(), 42);
    // The value lies above 2^31 - 1, so a detour through a signed 32-bit integer would print
    // -294967296.
    ASSERT_EQ(ChangeType(out, Variant::UI4(4000000000u), VT_BSTR), S_OK);
    EXPECT_EQ(out.BstrValue(), u"4000000000");
    // A currency value is an integer count of ten-thousandths: 125000 / 10000 = 12.5.
    ASSERT_EQ(ChangeType(out, Variant::Currency(125000), VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(out.R8Value(), 12.5);

    // 99 matches none of the sources below, so finding it at the end shows that no refused
    // conversion wrote to out.
    out = Variant::I4(99);
    EXPECT_EQ(ChangeType(out, Variant::Dec(big), VT_INT), DISP_E_OVERFLOW);
    EXPECT_EQ(ChangeType(out, Variant::I4(40000), VT_I2), DISP_E_OVERFLOW);
    EXPECT_EQ(ChangeType(out, Variant::Null(), VT_I4), DISP_E_TYPEMISMATCH);
    // Digits followed by other characters are refused whole, not read as 4.
    EXPECT_EQ(ChangeType(out, Variant::Bstr(u"4x"), VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(ChangeType(out, Variant::Bytes({1, 2}), VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(out.SignedValue(), 99) << "a failed conversion leaves the destination alone";
}

// A reader asked for another type's value returns zero and does not convert: I4(5) read as
// unsigned gives 0. Since zero is also a valid value, callers must check Type() or go through
// ChangeType first.
TEST(AdoVariant, ReadersAnswerOnlyForTheirTypes) {
    const Variant text = Variant::Bstr(u"x");
    EXPECT_EQ(text.SignedValue(), 0);
    EXPECT_EQ(Variant::I4(5).UnsignedValue(), 0u);
    EXPECT_EQ(Variant::UI1(200).UnsignedValue(), 200u);
    EXPECT_TRUE(Variant::Bytes({1}).IsArray());
    EXPECT_EQ(Variant::Bytes({1}).Type(), VT_ARRAY | VT_UI1);
    Variant v = Variant::R8(1.0);
    v.Clear();
    EXPECT_EQ(v.Type(), VT_EMPTY);
}

TEST(AdoComError, MessagesAndDescriptions) {
    EXPECT_EQ(ComErrorMessage(E_FAIL), "Unspecified error");
    // The number is the code's offset from 0x80040200: 0x80040E14 - 0x80040200 = 0xC14 = 3092.
    // Codes outside that range, like the next one, are shown in hexadecimal.
    EXPECT_EQ(ComErrorMessage(DB_E_ERRORSINCOMMAND), "IDispatch error #3092");
    EXPECT_EQ(ComErrorMessage(adErrProviderNotFound), "Unknown error 0x800A0E7A");

    const ComError provider = MakeAdoError(adErrProviderNotFound, u"ADODB.Connection");
    EXPECT_EQ(provider.Code(), 0x800A0E7Au);
    EXPECT_EQ(*provider.Description(), u"Provider cannot be found. It may not be properly installed.");
    EXPECT_EQ(*provider.Source(), u"ADODB.Connection");
    EXPECT_STREQ(provider.what(), "Provider cannot be found. It may not be properly installed.");

    // Without a description, what() falls back to the message of the code. Source and Description
    // are optional and need a check before they are dereferenced.
    const ComError bare(E_FAIL);
    EXPECT_FALSE(bare.Source().has_value());
    EXPECT_FALSE(bare.Description().has_value());
    EXPECT_STREQ(bare.what(), "Unspecified error");
    EXPECT_TRUE(Failed(E_FAIL));
    // S_FALSE is a success code that is not zero, so comparing with S_OK is no test for failure.
    EXPECT_FALSE(Failed(S_FALSE));
}

TEST(AdoComInit, CountsPerThread) {
    ASSERT_EQ(ComInitCount(), 0);
    EXPECT_EQ(ComInitialize(), S_OK);
    // S_FALSE still adds to the count, so this call needs its own ComUninitialize.
    EXPECT_EQ(ComInitialize(), S_FALSE);
    std::thread([] { EXPECT_EQ(ComInitCount(), 0); }).join();
    ComUninitialize();
    EXPECT_EQ(ComInitCount(), 1);
    ComUninitialize();
    ComUninitialize(); // one too many is ignored
    EXPECT_EQ(ComInitCount(), 0);
    // S_OK shows that the surplus call did not push the count below zero; the last ComUninitialize
    // then leaves this thread at zero for the tests that follow.
    EXPECT_EQ(ComInitialize(), S_OK);
    ComUninitialize();
}
