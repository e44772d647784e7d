// Code page conversions: Windows-1252 and Mac Roman from the built-in tables, UTF-8, the Win32 size
// protocol, "?" for characters a page lacks and composition of combining marks.
#include "platform/win32/win32text.h"

#include <clocale>
#include <gtest/gtest.h>

#include "platform/win32/win32error.h"

using namespace win32;

// Bytes are read under CP_ACP and written back under CP_WINDOWS1252, so the two page numbers must
// agree on each row. 0x81 has no printable character in the page and maps to the control code of
// the same value.
TEST(Win32Text, Windows1252BytesAndTheirCharacters) {
    struct Case {
        unsigned char byte;
        char16_t unit;
    } cases[] = {
        {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x92, 0x2019},
        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case &c : cases) {
        char in = static_cast<char>(c.byte);
        char16_t out = 0;
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, &in, 1, &out, 1), 1);
        EXPECT_EQ(out, c.unit) << int(c.byte);
        char back = 0;
        ASSERT_EQ(WideCharToMultiByte(CP_WINDOWS1252, &out, 1, &back, 1), 1);
        // Plain char may be signed, in which case 0x80 would compare as -128; the cast keeps both
        // sides in 0 to 255.
        EXPECT_EQ(static_cast<unsigned char>(back), c.byte);
    }
}

TEST(Win32Text, EveryByteRoundTripsInBothSingleBytePages) {
    for (unsigned page : {CP_ACP, CP_MACROMAN}) {
        std::string all;
        // Zero is left out, which leaves 255 byte values. Getting them all back proves that no two
        // bytes of a page share a character.
        for (int b = 1; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        char16_t wide[256];
        char narrow[256];
        int n = MultiByteToWideChar(page, all.data(), 255, wide, 256);
        ASSERT_EQ(n, 255);
        ASSERT_EQ(WideCharToMultiByte(page, wide, n, narrow, 256), 255);
        EXPECT_EQ(std::string(narrow, 255), all) << page;
    }
}

TEST(Win32Text, AnsiPageIgnoresTheEnvironmentLocale) {
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // A later setlocale call may overwrite the string behind the returned pointer, so the name is
    // copied before the locale changes.
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_ALL, "C.UTF-8");
    // A lone 0xE9 is ill-formed UTF-8, so a conversion that followed the locale could not give
    // this result. EXPECT rather than ASSERT lets the restoring call below run after a failure.
    EXPECT_EQ(AnsiToUtf16("caf\xE9"), u"caf\u00E9");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Win32Text, MacRoman) {
    EXPECT_EQ(AnsiToUtf16("\x8E"), u"\u017D"); // the ANSI page is not Mac Roman
    char16_t out[4];
    const char mac[] = "\x8E\xA5\xDB";
    // Decoding under CP_MACROMAN and encoding under CP_MACCP requires both numbers to select the
    // same table.
    ASSERT_EQ(MultiByteToWideChar(CP_MACROMAN, mac, 3, out, 4), 3);
    EXPECT_EQ(std::u16string(out, 3), u"\u00E9\u2022\u20AC");
    char back[4];
    ASSERT_EQ(WideCharToMultiByte(CP_MACCP, out, 3, back, 4), 3);
    EXPECT_EQ(std::string(back, 3), mac);
}

TEST(Win32Text, CharactersWithoutAFormBecomeQuestionMarks) {
    // U+0100 must give "?", not the plain A that a best-fit mapping would choose.
    EXPECT_EQ(Utf16ToAnsi(u"a\u0100b\u4E2Dc"), "a?b?c");
    EXPECT_EQ(Utf16ToAnsi(u"x\U0001F600y"), "x?y"); // one character, one "?"
    EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC 5"), "\x80 5");
}

// A text has an ANSI form only when that form reads back as the text itself.
TEST(Win32Text, HasAnsiFormOnlyWhereTheFormReadsBackAsTheText) {
    // The "a?b" row rules out a check that merely looks for "?" in the converted text. The last
    // row fails because a lone mark has no byte of its own and the composed letter is a different
    // text.
    const struct {
        const char *label;
        std::u16string text;
        bool has;
    } cases[] = {
        {"ASCII", u"/srv/school 1", true},
        {"Latin-1", u"Sch\u00FCle Caf\u00E9", true},
        {"Windows-1252 beyond Latin-1", u"\u0160kola-\u20AC \u017D\u0153\u2013\u2026", true},
        {"a question mark as it is", u"a?b", true},
        {"empty", u"", true},
        {"Cyrillic", u"\u0448\u043A\u043E\u043B\u0430", false},
        {"an emoji", u"a\U0001F600", false},
        {"a mark that composes into another character", u"e\u0301", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HasAnsiForm(c.text), c.has) << c.label;
}

TEST(Win32Text, CompositeCheckComposesWherePossible) {
    // Three pairs of letter and mark, six units without the terminator. The first two pairs have a
    // single character in the page, 0xE9 and 0xC5; q with an acute accent has none, so q stays and
    // its mark becomes "?".
    const char16_t text[] = u"e\u0301A\u030Aq\u0301";
    char out[16];
    int n = WideCharToMultiByte(CP_ACP, text, 6, out, 16, WC_COMPOSITECHECK | WC_SEPCHARS);
    EXPECT_EQ(std::string(out, n), "\xE9\xC5q?");
    // Without the flags each mark is converted by itself, so even the pairs that could compose end
    // in "?".
    n = WideCharToMultiByte(CP_ACP, text, 6, out, 16);
    EXPECT_EQ(std::string(out, n), "e?A?q?");
}

TEST(Win32Text, Utf8BothWays) {
    EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(u"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // Ill-formed input: stray continuation, truncated sequence, overlong form, lone surrogate.
    EXPECT_EQ(Utf8ToUtf16("\x80x\xE2\x82y\xC0\xAFz"), u"\uFFFDx\uFFFDy\uFFFD\uFFFDz");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9"), "caf\xE9");
}

TEST(Win32Text, SizeProtocolAndFailures) {
    char16_t out[8];
    // -1 includes the terminator; dstLen 0 asks for the size.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, "abc", -1, nullptr, 0), 4);
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, "abc", -1, out, 8), 4);
    EXPECT_EQ(out[3], 0);

    SetLastError(0);
    // Three units would hold the letters but not the terminator that -1 asks for, so the whole
    // call fails.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, "abc", -1, out, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    struct Case {
        unsigned page;
        const char *src;
        // The rows are an unsupported page, a null source, a zero length and a negative length
        // other than -1.
        int srcLen;
    } bad[] = {{437, "abc", 3}, {CP_ACP, nullptr, 3}, {CP_ACP, "abc", 0}, {CP_ACP, "abc", -2}};
    for (const Case &c : bad) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.page, c.src, c.srcLen, out, 8), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    SetLastError(0);
    char narrow[2];
    // The euro sign takes three bytes in UTF-8, one more than the buffer has.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, u"\u20AC", 1, narrow, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, u"\u20AC", 1, nullptr, 0), 3);
}

TEST(Win32Text, WholeStringHelpersTakeNullAndLength) {
    EXPECT_EQ(AnsiToUtf16(nullptr), u"");
    EXPECT_EQ(AnsiToUtf16("abc", 2), u"ab");
    // With an explicit length a zero unit is ordinary data and does not end the text.
    EXPECT_EQ(AnsiToUtf16(std::string("a\0b", 3).data(), 3), std::u16string(u"a\0b", 3));
    EXPECT_EQ(Utf16ToAnsi(u""), "");
}
