// XString and the C-string helpers: construction from numbers, aliasing-safe editing, signed byte
// order, ASCII-only case and blanks, defined number parsing, formatting and UTF-16 conversion.
#include "libraries/core/xstring.h"

#include <QString>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>

#include "libraries/core/xexception.h"
#include "platform/win32/win32error.h"

namespace {

// Built from the stored length and not up to the first NUL, so bytes after an embedded NUL take
// part in the comparison.
std::string S(const XString &x) { return std::string(x.GetText(), static_cast<size_t>(x.GetLength())); }

// The invariant every operation keeps: the byte at the length is NUL.
void ExpectTerminated(const XString &x) { EXPECT_EQ(*x[x.GetLength()], '\0'); }

// Reduces a comparison result to -1, 0 or 1, because the tests rely on its sign and not on its
// size.
int Sign(int v) { return (v > 0) - (v < 0); }

} // namespace

// A negative count of decimals acts as 0, so 3.14159 with -1 gives "3". From a QString, é becomes
// the single byte 0xE9, but the euro sign becomes "?", although FromWide with code page 0 turns
// the same sign into 0x80.
TEST(XString, Construction) {
    struct Case {
        XString value;
        const char *text;
    } cases[] = {
        {XString(), ""},
        {XString(static_cast<const char *>(nullptr)), ""},
        {XString("abc"), "abc"},
        {XString('x'), "x"},
        {XString(-5), "-5"},
        {XString(0), "0"},
        {XString(INT_MIN), "-2147483648"},
        {XString(static_cast<int64>(-9223372036854775807LL - 1)), "-9223372036854775808"},
        {XString(static_cast<int64>(1) << 40), "1099511627776"},
        {XString(2.5, 2), "2.50"},
        {XString(2.5f, 2), "2.50"},
        {XString(1.005, 0), "1"},
        {XString(-0.5, 1), "-0.5"},
        {XString(3.14159, -1), "3"},
        {XString(QString::fromUtf8("caf\xC3\xA9")), "caf\xE9"},
        {XString(QString::fromUtf8("\xE2\x82\xAC")), "?"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(S(c.value), c.text);
        ExpectTerminated(c.value);
    }
    // A NUL character is content here: the string has length 1, unlike one built from an empty C
    // string.
    XString zero('\0');
    EXPECT_EQ(zero.GetLength(), 1);
}

TEST(XString, DoubleOfAHugeValueHasItsFullText) {
    // 1e60 takes 61 digits before the point, so with the point and two decimals the text has 64
    // characters. It must come out whole and not be cut to a fixed small buffer.
    XString big(1e60, 2);
    char expected[400];
    std::snprintf(expected, sizeof expected, "%.2f", 1e60);
    EXPECT_EQ(S(big), expected);
    EXPECT_EQ(big.GetLength(), static_cast<int>(std::strlen(expected)));
    EXPECT_GT(big.GetLength(), 60);
}

TEST(XString, NumberTextIgnoresTheLocale) {
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns a pointer into storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    std::string saved = previous ? previous : "C";
    bool commaLocale = false;
    // The || stops calling setlocale after the first success, so the first installed locale with a
    // decimal comma stays in force for the checks below.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
        commaLocale = commaLocale || std::setlocale(LC_NUMERIC, name) != nullptr;
    if (!commaLocale)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(S(XString(2.5, 2)), "2.50");
    XString f;
    f.Format(20, "%.1f", 0.5);
    EXPECT_EQ(S(f), "0.5");
    EXPECT_DOUBLE_EQ(XString("2.75").ToDouble(), 2.75);
    try {
        // The message of an exception is formatted under the same rule, with a point whatever the
        // locale.
        XException::Raise(0, "%.1f", 0.5);
    } catch (const XException &e) {
        EXPECT_STREQ(e.what(), "0.5");
    }
    // The locale belongs to the whole process and would otherwise change how later tests read and
    // write numbers.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// In these edits the source lies inside the string's own buffer. An operation that frees, moves or
// overwrites that buffer before it has read the source would lose or garble the text.
TEST(XString, AssignAppendInsertAlsoFromItself) {
    XString s("ab");
    s += s;
    EXPECT_EQ(S(s), "abab");
    // Offset 3 in "abab" is the last "b", so one character is appended.
    s += s.GetText() + 3;
    EXPECT_EQ(S(s), "ababb");
    s = s.GetText() + 1;
    EXPECT_EQ(S(s), "babb");
    s = s;
    EXPECT_EQ(S(s), "babb");
    // Two bytes from offset 1 of "babb" are "ab"; the length limits the copy although more text
    // follows.
    s.Assign(s.GetText() + 1, 2);
    EXPECT_EQ(S(s), "ab");

    XString t("ab");
    // The old text goes in after its own first character: "a" + "ab" + "b".
    t.Insert(t, 1);
    EXPECT_EQ(S(t), "aabb");
    // A position beyond the end means the end, so this appends.
    t.Insert(XString("Z"), 100);
    EXPECT_EQ(S(t), "aabbZ");
    t.Insert(XString("<"), 0);
    EXPECT_EQ(S(t), "<aabbZ");
    ExpectTerminated(t);

    XString n("x");
    n += static_cast<const char *>(nullptr);
    n = n + XString("y") + "z";
    EXPECT_EQ(S("<" + n), "<xyz");
    // With a null source the length 5 is ignored and the string becomes empty.
    n.Assign(nullptr, 5);
    EXPECT_EQ(S(n), "");
    // An explicit length copies across the embedded NUL, so all three bytes count.
    n.Assign("a\0b", 3);
    EXPECT_EQ(n.GetLength(), 3);
}

TEST(XString, Format) {
    XString s("old");
    EXPECT_EQ(s.Format(20, "%d-%s", 42, "x"), 4);
    EXPECT_EQ(S(s), "42-x");
    s.Format(50, "%lld", static_cast<long long>(1) << 40);
    EXPECT_EQ(S(s), "1099511627776");
    // A size of 0 leaves no room even for a terminator; the old text must still go, and the result
    // is empty.
    s.Format(0, "%d", 1);
    EXPECT_EQ(S(s), "");
    // The size includes the terminator, so 5 leaves room for four characters.
    s.Format(5, "%s", "abcdefgh"); // cut, never written beyond the buffer
    EXPECT_EQ(S(s), "abcd");
    s = "self";
    // The argument points into the string being replaced, so the new text must be complete before
    // the old buffer is released or overwritten.
    s.Format(20, "[%s]", s.GetText());
    EXPECT_EQ(S(s), "[self]");
    ExpectTerminated(s);
}

// Counts and positions outside the text are clamped: Left with a negative count and Mid at or past
// the end give an empty string, and Truncate can shorten but not lengthen.
TEST(XString, TruncateLeftMid) {
    XString s("hello");
    EXPECT_EQ(S(s.Left(2)), "he");
    EXPECT_EQ(S(s.Left(99)), "hello");
    EXPECT_EQ(S(s.Left(-1)), "");
    EXPECT_EQ(S(s.Mid(3)), "lo");
    EXPECT_EQ(S(s.Mid(5)), "");
    EXPECT_EQ(S(s.Mid(9)), "");
    s.Truncate(9);
    EXPECT_EQ(S(s), "hello");
    s.Truncate(3);
    EXPECT_EQ(S(s), "hel");
    ExpectTerminated(s);
}

TEST(XString, Search) {
    XString s("a.b.c");
    EXPECT_EQ(s.Find('.'), 1);
    // A character that is not found gives the length, 5 here, and not -1. Callers must compare
    // with GetLength.
    EXPECT_EQ(s.Find('x'), 5);
    // The result of FindText points into the string's own buffer, so it is good only until the
    // string changes.
    EXPECT_EQ(s.FindText("b.c"), s.GetText() + 2);
    EXPECT_EQ(s.FindText("zz"), nullptr);
    EXPECT_EQ(s.FindText(nullptr), nullptr);
}

// A null C string compares as an empty one, and a text that is the beginning of another sorts
// before it.
TEST(XString, Comparison) {
    struct Case {
        const char *a;
        const char *b;
        int sign;
    } cases[] = {
        {"abc", "abc", 0},        {"a", "", 1},     {"", "a", -1}, {"abc", "abd", -1},
        {"\xE9t\xE9", "zoo", -1}, // 0xE9 is negative as a signed byte
        {"ab", "abc", -1},        {"", nullptr, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Sign(XString(c.a).Compare(c.b)), c.sign) << c.a << " / " << (c.b ? c.b : "null");
    EXPECT_EQ(XString("Jan").CompareNoCase("jAN"), 0);
    EXPECT_LT(XString("abc").CompareNoCase("ABD"), 0);
    EXPECT_NE(XString("\xE9").CompareNoCase("\xC9"), 0); // ASCII-only case folding

    XString a("x"), b("x"), c("y");
    EXPECT_EQ(CompareXStrings(&a, &b), 0);
    EXPECT_LT(CompareXStrings(&a, &c), 0);
    EXPECT_TRUE(a == "x");
    EXPECT_TRUE(a != "xx");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != c);
    EXPECT_TRUE(XString() == nullptr);
    XString embedded;
    embedded.Assign("x\0y", 3);
    // Equality looks at the full length: "x", NUL, "y" has three bytes and differs from "x",
    // though both look alike to a function that stops at the first NUL.
    EXPECT_FALSE(embedded == a);
    EXPECT_FALSE(embedded == "x");
}

// IsNumber accepts digits with at most one point, and no sign, blank or exponent. It asks for no
// digit at all, so both the empty text and "." pass; a caller that needs a value must test for
// those itself.
TEST(XString, DigitsAndNumbers) {
    struct Case {
        const char *text;
        bool allDigits;
        bool number;
    } cases[] = {
        {"", true, true},       {"123", true, true},  {"12.5", false, true}, {"1.2.3", false, false},
        {"-1", false, false},   {" 1", false, false}, {"1e5", false, false}, {".", false, true},
        {"\xB2", false, false}, // superscript two is not a digit
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsAllDigits(XString(c.text)), c.allDigits) << c.text;
        EXPECT_EQ(IsAllDigits(c.text), c.allDigits) << c.text;
        EXPECT_EQ(XString(c.text).IsNumber(), c.number) << c.text;
    }
    EXPECT_TRUE(IsAllDigits(static_cast<const char *>(nullptr)));
    EXPECT_TRUE(IsDigit('7'));
    // As a signed char 0xB2 is -78, so a negative argument must be handled without being used as a
    // table index.
    EXPECT_FALSE(IsDigit(static_cast<signed char>(0xB2)));
    // The low byte of 0x130 is 0x30, the code of '0'. Narrowing the argument to a char before the
    // test would wrongly accept it.
    EXPECT_FALSE(IsDigit(0x130));
}

// Leading blanks and one sign are taken, then digits up to the first other character; a text with
// no digits there gives 0. Values out of range stop at INT_MAX or INT_MIN, so 2147483648 reads as
// 2147483647. In "- 5" the blank after the sign ends the number before it starts.
TEST(XString, ToIntIsDefinedForEveryInput) {
    struct Case {
        const char *text;
        int value;
    } cases[] = {
        {"42", 42},
        {"  \t-17abc", -17},
        {"+8", 8},
        {"abc", 0},
        {"", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
        {"- 5", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XString(c.text).ToInt(), c.value) << c.text;
}

TEST(XString, ToDoubleAndToFloat) {
    EXPECT_DOUBLE_EQ(XString(" 2.5x").ToDouble(), 2.5);
    EXPECT_DOUBLE_EQ(XString("-1e3").ToDouble(), -1000.0);
    EXPECT_DOUBLE_EQ(XString("abc").ToDouble(), 0.0);
    EXPECT_FLOAT_EQ(XString("0.25").ToFloat(), 0.25f);
    // 1e300 fits a double but is far beyond the largest float, about 3.4e38, so it becomes
    // infinity.
    EXPECT_TRUE(std::isinf(XString("1e300").ToFloat()));
    EXPECT_LT(XString("-1e300").ToFloat(), 0.0f);
    EXPECT_TRUE(std::isinf(XString("1e999").ToDouble()));
}

TEST(XString, EditingInPlace) {
    // RemoveRange takes signed byte values: 0 to 31 leaves 0x80 and 0xFF alone, while -128 to -1
    // removes the bytes above 0x7F. RemoveAll also removes matches its own cuts create: taking the
    // inner "ab" out of "aabb" joins the outer letters to another "ab", and nothing is left. An
    // empty pattern removes nothing. RemoveChars must also work when the set is the edited string
    // itself.
    struct Case {
        const char *text;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*edit)(XString &);
        const char *expected;
    } cases[] = {
        {"a-b_c-", [](XString &s) { s.RemoveChars(XString("-_")); }, "abc"},
        {"abc", [](XString &s) { s.RemoveChars(s); }, ""},
        {"a\x01\x1F"
         "b\x80\xFF",
         [](XString &s) { s.RemoveRange(0, 31); }, "ab\x80\xFF"},
        {"a\x80\xE9z", [](XString &s) { s.RemoveRange(-128, -1); }, "az"},
        {"1200", [](XString &s) { s.TrimRight(XString("0")); }, "12"},
        {"000", [](XString &s) { s.TrimRight(XString("0")); }, ""},
        {"aabb", [](XString &s) { s.RemoveAll(XString("ab")); }, ""},
        {"xabyab", [](XString &s) { s.RemoveAll(XString("ab")); }, "xy"},
        {"abc", [](XString &s) { s.RemoveAll(XString("")); }, "abc"},
        {"a.b.c", [](XString &s) { s.Replace('.', '/'); }, "a/b/c"},
        {"abc\xE9z", [](XString &s) { s.MakeUpper(); }, "ABC\xE9Z"},
        {" \t\r\n\v\fx y \t", [](XString &s) { s.Trim(); }, "x y"},
        {" \t \t", [](XString &s) { s.Trim(); }, ""},
        {"\xA0x\xA0", [](XString &s) { s.Trim(); }, "\xA0x\xA0"}, // no-break space is not ASCII blank
    };
    for (const Case &c : cases) {
        // Each edit works in place, so it gets a string of its own and the table text stays
        // available for the failure message.
        XString s(c.text);
        c.edit(s);
        EXPECT_EQ(S(s), c.expected) << c.text;
        ExpectTerminated(s);
    }
}

TEST(XString, EditedCopies) {
    XString s("MiXeD \xC9");
    // Lower returns a changed copy and leaves its source alone. Only ASCII letters change, so 0xC9
    // stays as it is.
    EXPECT_EQ(S(s.Lower()), "mixed \xC9");
    EXPECT_EQ(S(s), "MiXeD \xC9");
    // Quoted only puts a quote at each end. A quote inside the text is not escaped, so the result
    // cannot always be split back into its parts.
    EXPECT_EQ(S(XString("a\"b").Quoted()), "\"a\"b\"");
    EXPECT_EQ(S(XString("it's").SingleQuoted()), "'it's'");
}

TEST(XString, WinToWChar) {
    XString s("caf\xE9\x80");
    char16_t out[8];
    // The size counts char16_t units with the terminator: the five characters need six, and 8 is
    // enough. Byte 0x80 becomes U+20AC, the euro sign, as in Windows-1252.
    EXPECT_EQ(s.WinToWChar(8, out), out);
    EXPECT_EQ(std::u16string(out), u"caf\u00E9\u20AC");
    try {
        s.WinToWChar(5, out); // no room for the terminator
        FAIL();
    } catch (const XException &e) {
        EXPECT_STREQ(e.what(), "XString::WinToWChar error");
        EXPECT_EQ(e.GetCode(), static_cast<int>(win32::ERROR_INSUFFICIENT_BUFFER));
    }
}

TEST(XString, FromWide) {
    XString s("old");
    // A length of -1 reads up to the NUL. The result is the number of bytes stored: "caf", 0xE9
    // for é, 0x80 for the euro sign, and "?" for U+0100, which the code page lacks, make 6.
    EXPECT_EQ(s.FromWide(u"caf\u00E9\u20AC\u0100", -1, 0), 6);
    EXPECT_EQ(S(s), "caf\xE9\x80?");
    // The letter e and the combining accent U+0301 become the one character é before conversion,
    // so three units give two bytes.
    EXPECT_EQ(s.FromWide(u"e\u0301x", 3, 0), 2); // composed
    EXPECT_EQ(S(s), "\xE9x");
    EXPECT_EQ(s.FromWide(u"abc", 2, 0), 2);
    EXPECT_EQ(S(s), "ab");
    // Null text empties the string and returns 0; it does not throw.
    EXPECT_EQ(s.FromWide(nullptr, -1, 0), 0);
    EXPECT_EQ(S(s), "");
    // Page 65001 is UTF-8, where é takes two bytes, so the returned length can exceed the number
    // of units read.
    EXPECT_EQ(s.FromWide(u"\u00E9", -1, 65001), 2);
    EXPECT_EQ(S(s), "\xC3\xA9");
    EXPECT_THROW(s.FromWide(u"x", -1, 437), XException);
    // The string has to stay terminated even after a conversion that threw.
    ExpectTerminated(s);
}

// ASCII text, embedded NULs included, reads as the same bytes in every code page; a page that is not
// offered fails even for ASCII, and one unit outside ASCII sends the whole text through the table.
// A path's narrow text is shown as the letters Windows-1252 gives its bytes, not as the C1 controls of
// their Latin-1 reading; the bytes Windows-1252 leaves unassigned stay the controls of their number.
TEST(XString, AnsiTextSpellsTheWindows1252Letters) {
    EXPECT_EQ(AnsiText(XString("/srv/\x8Akola-\x80 \x8E\x9C\x96\x85 caf\xE9")),
              QString::fromUtf8("/srv/Škola-€ Žœ–… café"));
    EXPECT_EQ(AnsiText("\x81\x8D\x8F\x90\x9D", 5), QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"));
    // The pointer form takes a length, so a NUL inside the text is carried over and does not end
    // it.
    EXPECT_EQ(AnsiText("a\0b", 3), QString::fromUtf16(u"a\u0000b", 3));
    EXPECT_EQ(AnsiText(XString()), QString());
}

TEST(XString, FromWideOfAsciiText) {
    const unsigned pages[] = {0, 2, 1252, 10000, 65001};
    const char16_t ascii[] = u"Key\t7\0~";
    for (unsigned page : pages) {
        XString s("old");
        // The length must be given as 7: with -1 the reading would stop at the NUL after "Key",
        // tab and "7", and the "~" would be lost.
        EXPECT_EQ(s.FromWide(ascii, 7, static_cast<int>(page)), 7) << page;
        EXPECT_EQ(S(s), std::string("Key\t7\0~", 7)) << page;
        ExpectTerminated(s);
    }
    XString s;
    EXPECT_THROW(s.FromWide(u"abc", 3, 437), XException);
    EXPECT_EQ(s.FromWide(u"abc\u20AC", 4, 1252), 4);
    EXPECT_EQ(S(s), "abc\x80");
    // The same four units need 6 bytes in UTF-8, three for "abc" and three for the euro sign.
    EXPECT_EQ(s.FromWide(u"abc\u20AC", 4, 65001), 6);
    EXPECT_EQ(S(s), "abc\xE2\x82\xAC");
}

// The C-string sets remove what the same set as an XString removes, bytes above 0x7F included; a
// null set removes nothing.
TEST(XString, RemoveAndTrimWithCStringSets) {
    // RemoveChars takes set characters from anywhere in the text, TrimRight only from its end. The
    // "(555) 123-4567" case shows the difference: it ends in a digit outside the set, so trimming
    // leaves it whole.
    struct Case {
        const char *text;
        const char *set;
        const char *removed;
        const char *trimmed;
    } cases[] = {
        {"a\tb\t", "\t", "ab", "a\tb"},
        {"\xE9x\xFF\xE9", "\xE9\xFF", "x", "\xE9x"},
        {"\xE9x\xE9y\xE9", "\xE9", "xy", "\xE9x\xE9y"},
        {"\ta", "\t", "a", "\ta"},
        {"(555) 123-4567", "() -", "5551234567", "(555) 123-4567"},
        {"1.2300", "0", "1.23", "1.23"},
        {"keep", nullptr, "keep", "keep"},
        {"", "abc", "", ""},
    };
    for (const Case &c : cases) {
        XString removed(c.text), trimmed(c.text), viaXString(c.text);
        removed.RemoveChars(c.set);
        trimmed.TrimRight(c.set);
        // A null set becomes an empty XString here, which must also remove nothing.
        viaXString.RemoveChars(XString(c.set));
        EXPECT_EQ(S(removed), c.removed) << c.text;
        EXPECT_EQ(S(trimmed), c.trimmed) << c.text;
        EXPECT_EQ(S(viaXString), c.removed) << c.text;
        ExpectTerminated(removed);
        ExpectTerminated(trimmed);
    }
}

// Empty strings share one buffer until one is edited in place, and a moved-from string is an empty
// one that takes every operation.
TEST(XString, EmptyAndMovedStrings) {
    XString fromText("text");
    XString moved(std::move(fromText));
    EXPECT_EQ(S(moved), "text");
    // Reading the string after the move is deliberate: XString promises that it is empty and
    // terminated, more than "valid but unspecified".
    EXPECT_EQ(S(fromText), "");
    ExpectTerminated(fromText);
    fromText += "again";
    EXPECT_EQ(S(fromText), "again");

    XString target("old");
    target = std::move(moved);
    EXPECT_EQ(S(target), "text");
    moved = "reused";
    EXPECT_EQ(S(moved), "reused");
    // Moving a string onto itself must keep its text; emptying the source after taking its buffer
    // would lose it.
    target = std::move(target);
    EXPECT_EQ(S(target), "text");

    // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
    // its own type, and auto could not deduce one element type for the list.
    const auto edits = {
        +[](XString &e) { e.RemoveAll(XString("a")); },
        +[](XString &e) { e.RemoveChars(XString("a")); },
        +[](XString &e) { e.Trim(); },
        +[](XString &e) { e.Truncate(0); },
        +[](XString &e) { e.MakeUpper(); },
        +[](XString &e) { e.Insert(XString(), 0); },
        +[](XString &e) { e.Assign("x", 0); },
        +[](XString &e) { e.Format(0, "%d", 1); },
        +[](XString &e) { e = XString(); },
        +[](XString &e) { e = XString(e); },
    };
    for (auto edit : edits) {
        XString e;
        edit(e);
        EXPECT_EQ(S(e), "");
        ExpectTerminated(e);
        // Growing the string after each edit shows that the edit left it with a usable state,
        // whether or not it still stood on the shared empty buffer.
        e += "grown";
        EXPECT_EQ(S(e), "grown");
    }

    // Editing one empty string in place reaches no other.
    XString edited, other;
    // A writable pointer must lead to a buffer of this string's own, because a write through it to
    // the shared one would change every other empty string.
    char *p = edited.GetText();
    p[0] = 'x';
    // Read through a const reference, so that the check itself does not ask for writable access.
    const XString &otherView = other;
    EXPECT_EQ(*otherView.GetText(), '\0');
    EXPECT_EQ(*XString().GetText(), '\0');
    // Puts back the terminator that the 'x' overwrote, so the string keeps its invariant until it
    // is destroyed.
    p[0] = '\0';
}

// ComparePrefixNoCase gives 0 when b begins with a, so the empty text is a prefix of every b. The
// order of arguments matters: "mar" against "" gives 1, because b ends first. "janx" differs from
// "January" at the fourth letter, where x sorts after u.
TEST(CStringHelpers, CaseInsensitiveComparison) {
    struct Case {
        const char *a;
        const char *b;
        int textSign;   // CompareTextNoCase(a, b)
        int prefixSign; // ComparePrefixNoCase(a, b)
    } cases[] = {
        {"jan", "January", -1, 0}, {"JAN", "january", -1, 0}, {"janx", "January", 1, 1},
        {"", "January", -1, 0},    {"march", "MARCH", 0, 0},  {"mar", "", 1, 1},
        {"ab", "AC", -1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Sign(CompareTextNoCase(c.a, c.b)), c.textSign) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(ComparePrefixNoCase(c.a, c.b)), c.prefixSign) << c.a << " / " << c.b;
    }
    // Null compares equal to the empty text.
    EXPECT_EQ(CompareTextNoCase(nullptr, ""), 0);
}

TEST(CStringHelpers, CopyTextOverlapping) {
    // The buffer holds two texts, one after the other, so the returned pointer can be checked
    // against the second.
    char buffer[32] = "abc\0def";
    const char *next = CopyText(buffer + 10, buffer);
    EXPECT_STREQ(buffer + 10, "abc");
    // CopyText returns the place after the terminator of the source, not of the copy: three
    // letters and the NUL lead to offset 4, where "def" starts. A caller can walk through
    // consecutive texts this way.
    EXPECT_EQ(next, buffer + 4);
    EXPECT_STREQ(next, "def");
    // Source and target overlap by three bytes. Copying forwards byte by byte would overwrite the
    // "b" and the terminator before reading them.
    CopyText(buffer + 1, buffer); // overlapping move
    EXPECT_STREQ(buffer, "aabc");
}

// The count of decimals is held between 0 and 20: -4 gives none, and 25 gives the twenty digits
// shown for 0.1. In -3.25 the cut falls exactly halfway, and the result goes to the even digit,
// "-3.2".
TEST(CStringHelpers, NumberText) {
    struct Case {
        double value;
        int n;
        const char *text;
    } cases[] = {{2.5, 2, "2.50"},
                 {1.005, 0, "1"},
                 {-3.25, 1, "-3.2"},
                 {7, -4, "7"},
                 {0.1, 25, "0.10000000000000000555"}};
    for (const Case &c : cases) {
        char out[kFormatFloatBufferSize];
        EXPECT_EQ(FormatFloat(c.value, c.n, out), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(out, c.text);
    }
    char big[kFormatFloatBufferSize];
    int n = FormatFloat(-1.7976931348623157e308, 20, big);
    EXPECT_EQ(n, static_cast<int>(std::strlen(big)));
    // The longest text the function has to hold: the sign, 309 digits before the point, the point
    // and 20 decimals, 331 characters without the terminator.
    EXPECT_EQ(n, 1 + 309 + 1 + 20);

    char out[kInt64TextBufferSize];
    // The smallest value has no positive counterpart in 64 bits, so simply negating it first would
    // overflow. Its text is a sign and 19 digits.
    EXPECT_EQ(Int64ToText(-9223372036854775807LL - 1, out), 20);
    EXPECT_STREQ(out, "-9223372036854775808");
    Int64ToText(0, out);
    EXPECT_STREQ(out, "0");
}
