// Small helpers on plain NUL-terminated texts, used beside XString by the date parser, the path and
// file classes and the data access layer. Case folding is ASCII-only; a null text counts as "".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

using int64 = std::int64_t;

// Buffer sizes that hold every text FormatFloat and Int64ToText can write.
constexpr int kFormatFloatBufferSize = 352;
constexpr int kInt64TextBufferSize = 24;

// Every byte a decimal digit; true for "".
bool IsAllDigits(const char *text);
// True for '0'..'9' only; a byte 0x80-0xFF passed as a negative signed char is never a digit.
bool IsDigit(int c);
// 'A'..'Z' and 'a'..'z' only, whatever the locale.
bool IsLetterAscii(char c);
// ASCII upper and lower case of a byte; other bytes unchanged.
char ToUpperAscii(char c);
char ToLowerAscii(char c);
// Blank, tab, line feed, vertical tab, form feed or carriage return.
bool IsSpaceAscii(char c);
// 0 when equal ignoring ASCII case, else the difference of the upper-cased first differing bytes
// (as signed 8-bit values, like XString::Compare).
int CompareTextNoCase(const char *a, const char *b);
// 0 when prefix is a case-insensitive prefix of text (an empty prefix included), else the
// difference of the upper-cased bytes where they part.
int ComparePrefixNoCase(const char *prefix, const char *text);
// Copies the text with its terminator (the two may overlap); returns the position just after the
// terminator in from.
const char *CopyText(char *to, const char *from);
// Writes the "%.<n>f" text of value into out, which holds kFormatFloatBufferSize bytes; n is kept
// within 0..20. Returns the length written.
int FormatFloat(double value, int n, char *out);
// Writes the decimal text of value into out, which holds kInt64TextBufferSize bytes. Returns the
// length written.
int Int64ToText(int64 value, char *out);
// vsnprintf in the C locale, so number text never depends on the user's locale: at most size - 1
// bytes and a NUL are written (nothing when size is 0). Returns vsnprintf's result (the length the
// whole text needs, or a negative value on a format error).
int FormatCLocaleV(char *out, size_t size, const char *format, va_list args);
int FormatCLocale(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// strtod in the C locale: the value of the number text starts with, 0 when there is none.
double ParseDoubleCLocale(const char *text);
