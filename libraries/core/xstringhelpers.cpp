// Helpers on NUL-terminated texts. Case folding and blank tests are ASCII-only and number text is
// formatted in the C locale, so results never depend on the user's locale.
#include "xstringhelpers.h"

#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Formats and parses number text under one shared C locale and does its case and blank tests by
// plain byte ranges. The locale is created on first use and kept until the program ends; if it
// cannot be created, the null result makes the formatting and parsing functions use the current
// locale instead.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// The signed cast puts bytes 0x80-0xFF below ASCII: 0xE9 counts as -23.
int UpperSigned(char c) { return static_cast<signed char>(ToUpperAscii(c)); }

} // namespace

int FormatCLocaleV(char *out, size_t size, const char *format, va_list args) {
    locale_t c = CLocale();
    // uselocale switches only the calling thread, and its old locale is put back right after
    // formatting.
    locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
    int n = std::vsnprintf(out, size, format, args);
    if (c)
        uselocale(previous);
    return n;
}

int FormatCLocale(char *out, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatCLocaleV(out, size, format, args);
    va_end(args);
    return n;
}

double ParseDoubleCLocale(const char *text) {
    locale_t c = CLocale();
    return c ? strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
}

bool IsAllDigits(const char *text) {
    if (!text)
        return true;
    for (; *text; ++text) {
        if (!IsDigit(*text))
            return false;
    }
    return true;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

bool IsLetterAscii(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpaceAscii(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int CompareTextNoCase(const char *a, const char *b) {
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;; ++a, ++b) {
        int d = UpperSigned(*a) - UpperSigned(*b);
        // Testing a alone is enough: with d at 0, b has ended too.
        if (d != 0 || *a == '\0')
            return d;
    }
}

int ComparePrefixNoCase(const char *prefix, const char *text) {
    if (!prefix)
        prefix = "";
    if (!text)
        text = "";
    // A text shorter than the prefix stops the loop at its terminator: "abc" against "ab" returns
    // 'C' - 0 = 67.
    for (; *prefix; ++prefix, ++text) {
        int d = UpperSigned(*prefix) - UpperSigned(*text);
        if (d != 0)
            return d;
    }
    return 0;
}

const char *CopyText(char *to, const char *from) {
    if (!from) {
        *to = '\0';
        return nullptr;
    }
    size_t n = std::strlen(from) + 1;
    std::memmove(to, from, n);
    return from + n;
}

int FormatFloat(double value, int n, char *out) {
    if (n < 0)
        n = 0;
    if (n > 20)
        n = 20;
    // The longest text is a sign, 309 digits, a point and 20 decimals, 331 bytes in all, so it
    // fits.
    int length = FormatCLocale(out, kFormatFloatBufferSize, "%.*f", n, value);
    if (length < 0) {
        *out = '\0';
        return 0;
    }
    return length < kFormatFloatBufferSize ? length : kFormatFloatBufferSize - 1;
}

int Int64ToText(int64 value, char *out) {
    // The longest value takes 20 bytes with its sign.
    return std::snprintf(out, kInt64TextBufferSize, "%" PRId64, value);
}
