// Narrow string of the non-Qt code: text in the ANSI code page (Windows-1252), one byte per
// character, with a byte length and a buffer that always exists and is always NUL-terminated. Empty
// strings share one static buffer until they are written to, so making, returning and moving empty
// or moved-from strings costs no allocation.
// Case changes and blank tests are ASCII-only, so they never depend on the user's locale.
#pragma once

#include <cstdint>

#include "xobject.h"
#include "xstringhelpers.h"

class QString;

class XString : public XObject {
public:
    // The texts of the conversion failures, also thrown by the classes that convert through XString's
    // code pages.
    static constexpr const char *kWinToWCharErrorText = "XString::WinToWChar error";
    static constexpr const char *kFromWideErrorText = "XString::FromWide error";

    XString();
    XString(const XString &other);
    // Takes other's text; other is left empty.
    XString(XString &&other) noexcept;
    // A copy of the text; null gives "".
    XString(const char *text);
    // A one-byte string holding that byte.
    explicit XString(char c);
    // Decimal text, with "-" for negatives.
    explicit XString(int value);
    explicit XString(int64 value);
    // The printf "%.<decimals>f" text; a float is widened to double first. Negative decimals count
    // as 0, more than 340 as 340.
    XString(float value, int decimals);
    XString(double value, int decimals);
    // The 8-bit form byte for byte (Latin-1): each UTF-16 unit one byte, a unit above 0xFF "?".
    XString(const QString &text);
    ~XString() override;

    XString &operator=(const char *text);
    XString &operator=(const XString &other);
    // Exchanges the texts: other keeps this string's old text until it is destroyed.
    XString &operator=(XString &&other) noexcept;
    // Exactly count bytes copied from bytes (embedded NULs included); null or count <= 0 gives "".
    XString &Assign(const char *bytes, int count);
    XString &operator+=(const char *text);
    XString &operator+=(const XString &other);
    XString operator+(const XString &other) const;
    XString operator+(const char *text) const;

    // printf formatting with size as the limit, terminator included (at most size - 1 bytes are
    // kept; a longer text is cut). size 0 or below makes the string "". Arguments may point into
    // this string. Returns the new length.
    int Format(int size, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // Shortens to count bytes (count below 0 counts as 0); nothing when count >= length.
    void Truncate(int count);
    // First position bytes, then text, then the rest; a position at or beyond the end appends,
    // below 0 inserts in front.
    void Insert(const XString &text, int position);
    // The string becomes UTF-16 text converted to codePage (0: the ANSI code page) with composite
    // checking; characters the code page lacks become "?". count -1: up to the NUL. Returns the
    // number of bytes. Null text gives "". An unknown code page throws XException.
    int FromWide(const char16_t *text, int count, int codePage = 0);

    const char *GetText() const { return m_buffer; }
    // For editing in place; the caller keeps the length and the terminator in step.
    char *GetText() { return m_buffer == s_empty ? OwnBuffer() : m_buffer; }
    int GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    // Pointer to the byte at index; the caller keeps index within 0..length.
    char *operator[](int index) { return GetText() + index; }
    const char *operator[](int index) const { return m_buffer + index; }

    // The first count bytes; the whole string when count >= length; "" for count <= 0.
    XString Left(int count) const;
    // From position to the end; "" at or beyond the length; a negative position counts as 0.
    XString Mid(int position) const;
    // Index of the first c, or the length when there is none.
    int Find(char c) const;
    // The first occurrence of part within the text, or null (also for a null part).
    const char *FindText(const char *part) const;

    bool operator==(const char *text) const;
    bool operator!=(const char *text) const { return !(*this == text); }
    bool operator==(const XString &other) const;
    bool operator!=(const XString &other) const { return !(*this == other); }
    // 0 when equal, else the difference of the first differing bytes as signed 8-bit values (so
    // bytes 0x80-0xFF order before 0x00-0x7F). Null compares as "".
    int Compare(const char *text) const;
    // The same on the ASCII upper-case forms of the bytes.
    int CompareNoCase(const char *text) const;

    // Every byte a decimal digit except at most one "."; true for "".
    bool IsNumber() const;
    // Leading blanks, an optional sign, then digits up to the first non-digit; 0 when there are
    // none. A value beyond the int range gives INT_MAX or INT_MIN.
    int ToInt() const;
    // The C-locale atof of the text (0 when it holds no number); a value beyond the float range
    // gives plus or minus infinity.
    float ToFloat() const;
    double ToDouble() const;

    // Removes every byte that occurs in set (null: none).
    void RemoveChars(const XString &set);
    void RemoveChars(const char *set);
    // Removes every byte whose signed 8-bit value lies within low..high.
    void RemoveRange(int low, int high);
    // Removes trailing bytes that occur in set (null: none).
    void TrimRight(const XString &set);
    void TrimRight(const char *set);
    // Removes every occurrence of part, searching again from the start after each removal; an empty
    // part changes nothing.
    void RemoveAll(const XString &part);
    void Replace(char from, char to);
    void MakeUpper();
    XString Lower() const;
    // Removes blank, tab, line feed, vertical tab, form feed and carriage return at both ends.
    void Trim();
    // "\"" + text + "\"" and "'" + text + "'", nothing escaped inside.
    XString Quoted() const;
    XString SingleQuoted() const;

    // Converts the text and its terminator from the ANSI code page to UTF-16 into out (capacity in
    // UTF-16 units, at least length + 1) and returns out. Throws XException
    // "XString::WinToWChar error" with the last error as code when it fails.
    char16_t *WinToWChar(int capacity, char16_t *out) const;

private:
    // The buffer of every empty string that has no block of its own; it is never written to.
    static char s_empty[1];
    // Gives an empty string a block of its own before a caller edits it in place.
    char *OwnBuffer();
    void Adopt(char *buffer, int length);
    void RemoveBytesOf(const char *set, int setLength);
    void TrimBytesOf(const char *set, int setLength);
    // Back to the shared empty buffer.
    void MakeEmpty();
    void AppendBytes(const char *bytes, int count);

    int m_length;
    char *m_buffer;
};

// Narrow text as the characters its ANSI code page spells ("\x8A" is "Š", "\x80" is "€"): the one way a
// path, or a message that names one, is turned back into text for the host and the log. Other narrow
// text crosses to Qt byte for byte (XString(const QString &) and QString::fromLatin1), so that a value's
// bytes survive the way there and back.
QString AnsiText(const char *text, int length = -1);
QString AnsiText(const XString &text);

// Every byte a decimal digit; true for "".
bool IsAllDigits(const XString &text);

// XString::Compare of the first with the second: the compare function of sorted vectors of names.
int CompareXStrings(const XString *a, const XString *b);

// text followed by other.
XString operator+(const char *text, const XString &other);
