// XString: every buffer is a heap block of length + 1 bytes ending in NUL, or the shared empty buffer,
// which is never freed, resized or written. Operations that read a text which may lie inside this
// string's own buffer copy it (or its offset) before the buffer moves.
#include "xstring.h"

#include <QString>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/win32/win32error.h"
#include "platform/win32/win32text.h"
#include "xexception.h"

namespace {

// Keeps narrow text in malloc blocks and edits it in one of two ways. Operations that build new
// text fill a fresh block and hand it to Adopt, which frees the old one last, so a source inside
// the old text can still be read and a throw leaves the string as it was. Operations that remove
// bytes move the kept ones forward in the same block, and most of them then let Truncate set the
// length and give memory back. Appending is the exception: it grows the block with realloc. The
// shared empty buffer goes with length 0, which keeps the byte loops off it.
const char *const kAllocFailed = XException::kAllocFailedText;
const char *const kReallocFailed = XException::kReallocFailedText;

// Returns a block with room for length bytes and the terminator, which is already set; the other
// bytes are undefined until the caller fills them. The limit keeps length + 1 within int, because
// lengths are stored as int.
char *NewBlock(size_t length) {
    if (length >= static_cast<size_t>(INT_MAX))
        throw XException(kAllocFailed, 0);
    char *block = static_cast<char *>(std::malloc(length + 1));
    if (!block)
        throw XException(kAllocFailed, 0);
    block[length] = '\0';
    return block;
}

size_t SafeLength(const char *text) { return text ? std::strlen(text) : 0; }

// The end itself counts as inside. std::less_equal orders pointers into unrelated blocks too, for
// which the plain <= operator promises no result.
bool PointsInto(const char *p, const char *begin, const char *end) {
    std::less_equal<const char *> le;
    return le(begin, p) && le(p, end);
}

// The bytes of a set as a table, so each byte of a text is tested with one look-up.
struct ByteSet {
    ByteSet(const char *set, int length) {
        for (int i = 0; i < length; ++i)
            has[static_cast<unsigned char>(set[i])] = true;
    }
    // The cast to unsigned char maps bytes 0x80-0xFF to 128..255; as a negative char they would
    // index in front of the table.
    bool Has(char c) const { return has[static_cast<unsigned char>(c)]; }
    // Cleared before the constructor body runs, so a null set with length 0 gives a table that
    // matches nothing.
    bool has[256] = {};
};

// Every code page XString converts to writes ASCII as the same bytes and composes nothing below
// U+0300, so text that is all ASCII, as nearly every value is, needs no conversion table.
bool KnownPage(unsigned page) {
    return page == win32::CP_ACP || page == win32::CP_WINDOWS1252 || page == win32::CP_UTF8 ||
           page == win32::CP_MACCP || page == win32::CP_MACROMAN;
}

// Needs a real count: -1 would run no pass and report true, so FromWide calls it only for count >
// 0.
bool AllAscii(const char16_t *text, int count) {
    for (int i = 0; i < count; ++i)
        if (text[i] >= 0x80)
            return false;
    return true;
}

} // namespace

char XString::s_empty[1] = {'\0'};

XString::XString() : m_length(0), m_buffer(s_empty) {}

XString::XString(const XString &other) : XObject(other), m_length(other.m_length), m_buffer(s_empty) {
    if (m_length > 0) {
        m_buffer = NewBlock(static_cast<size_t>(m_length));
        std::memcpy(m_buffer, other.m_buffer, static_cast<size_t>(m_length));
    }
}

// Pointing other at the shared buffer is what stops its destructor from freeing the block taken
// here.
XString::XString(XString &&other) noexcept
    : XObject(other), m_length(other.m_length), m_buffer(other.m_buffer) {
    other.m_buffer = s_empty;
    other.m_length = 0;
}

XString::XString(const char *text) : m_length(0), m_buffer(s_empty) {
    size_t n = SafeLength(text);
    if (n > 0) {
        m_buffer = NewBlock(n);
        std::memcpy(m_buffer, text, n);
        m_length = static_cast<int>(n);
    }
}

XString::XString(char c) : m_length(1), m_buffer(NewBlock(1)) { m_buffer[0] = c; }

// The longest value, "-2147483648", takes 11 bytes and a terminator, so 16 are enough. The null
// buffer lasts only until NewBlock returns; if that throws, the destructor does not run for the
// unfinished object.
XString::XString(int value) : m_length(0), m_buffer(nullptr) {
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d", value);
    m_buffer = NewBlock(static_cast<size_t>(n));
    std::memcpy(m_buffer, text, static_cast<size_t>(n));
    m_length = n;
}

XString::XString(int64 value) : m_length(0), m_buffer(nullptr) {
    char text[kInt64TextBufferSize];
    int n = Int64ToText(value, text);
    m_buffer = NewBlock(static_cast<size_t>(n));
    std::memcpy(m_buffer, text, static_cast<size_t>(n));
    m_length = n;
}

// Widening shows the float's exact value: 0.1f with 10 decimals gives "0.1000000015".
XString::XString(float value, int decimals) : XString(static_cast<double>(value), decimals) {}

// Formats twice, first to count and then to write. 3.14159 with 2 decimals measures 4, gets a
// block of 5 bytes and becomes "3.14".
XString::XString(double value, int decimals) : m_length(0), m_buffer(nullptr) {
    if (decimals < 0)
        decimals = 0;
    if (decimals > 340)
        decimals = 340;
    // Measured first: "%f" of a large value has as many digits as the value (1e300 has 301).
    int n = FormatCLocale(nullptr, 0, "%.*f", decimals, value);
    if (n < 0)
        n = 0;
    m_buffer = NewBlock(static_cast<size_t>(n));
    FormatCLocale(m_buffer, static_cast<size_t>(n) + 1, "%.*f", decimals, value);
    m_length = n;
}

QString AnsiText(const char *text, int length) {
    const std::u16string wide = win32::AnsiToUtf16(text, length);
    return QString::fromUtf16(reinterpret_cast<const ushort *>(wide.data()), int(wide.size()));
}

// Passes the stored length, so the text is not measured again.
QString AnsiText(const XString &text) { return AnsiText(text.GetText(), text.GetLength()); }

XString::XString(const QString &text) : m_length(0), m_buffer(s_empty) {
    QByteArray bytes = text.toLatin1();
    if (bytes.size() > 0) {
        m_buffer = NewBlock(static_cast<size_t>(bytes.size()));
        std::memcpy(m_buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
        m_length = bytes.size();
    }
}

XString::~XString() {
    if (m_buffer != s_empty)
        std::free(m_buffer);
}

// Call it only while the buffer is the shared one, as GetText does: the old pointer is overwritten
// without being freed. The length stays 0 and the new block holds just the terminator.
char *XString::OwnBuffer() {
    m_buffer = NewBlock(0);
    return m_buffer;
}

// Takes ownership of buffer, which must come from malloc or realloc and hold at least length + 1
// bytes, since the terminator is written here. Whatever pointed into the old text is invalid
// afterwards, so callers finish reading before they call.
void XString::Adopt(char *buffer, int length) {
    if (m_buffer != s_empty)
        std::free(m_buffer);
    m_buffer = buffer;
    m_length = length;
    m_buffer[m_length] = '\0';
}

void XString::MakeEmpty() {
    if (m_buffer != s_empty)
        std::free(m_buffer);
    m_buffer = s_empty;
    m_length = 0;
}

// The copy is complete before Adopt frees the old block, so bytes may point into this string. On
// "abcdef", Assign(GetText() + 2, 3) gives "cde".
XString &XString::Assign(const char *bytes, int count) {
    if (!bytes || count <= 0) {
        MakeEmpty();
        return *this;
    }
    char *block = NewBlock(static_cast<size_t>(count));
    std::memcpy(block, bytes, static_cast<size_t>(count));
    Adopt(block, count);
    return *this;
}

XString &XString::operator=(const char *text) { return Assign(text, static_cast<int>(SafeLength(text))); }

// The self test only saves a needless copy; Assign would cope with its own text.
XString &XString::operator=(const XString &other) {
    if (this != &other)
        Assign(other.m_buffer, other.m_length);
    return *this;
}

// Swapping needs no allocation and frees nothing, which lets it be noexcept and makes assigning a
// string to itself harmless.
XString &XString::operator=(XString &&other) noexcept {
    std::swap(m_buffer, other.m_buffer);
    std::swap(m_length, other.m_length);
    return *this;
}

// Grows the block and copies behind the old text. Appending "abc" to itself records offset 0,
// grows to length 6, then copies 3 bytes from the block's new place to position 3, giving
// "abcabc".
void XString::AppendBytes(const char *bytes, int count) {
    if (!bytes || count <= 0)
        return;
    // Written as a subtraction so that the test itself cannot overflow; it keeps the new length
    // plus terminator within INT_MAX.
    if (count > INT_MAX - 1 - m_length)
        throw XException(kReallocFailed, 0);
    // The source may be this string's own text; keep its offset across the reallocation.
    bool inside = PointsInto(bytes, m_buffer, m_buffer + m_length);
    ptrdiff_t offset = inside ? bytes - m_buffer : 0;
    size_t newLength = static_cast<size_t>(m_length) + static_cast<size_t>(count);
    // The shared buffer is not heap memory, so null is passed in its place and realloc then acts
    // as malloc. On failure the old block is still valid and the string unchanged.
    char *block = static_cast<char *>(std::realloc(m_buffer == s_empty ? nullptr : m_buffer, newLength + 1));
    if (!block)
        throw XException(kReallocFailed, 0);
    m_buffer = block;
    if (inside)
        bytes = m_buffer + offset;
    std::memmove(m_buffer + m_length, bytes, static_cast<size_t>(count));
    m_length = static_cast<int>(newLength);
    m_buffer[m_length] = '\0';
}

XString &XString::operator+=(const char *text) {
    AppendBytes(text, static_cast<int>(SafeLength(text)));
    return *this;
}

XString &XString::operator+=(const XString &other) {
    AppendBytes(other.m_buffer, other.m_length);
    return *this;
}

XString XString::operator+(const XString &other) const {
    XString result(*this);
    result += other;
    return result;
}

XString XString::operator+(const char *text) const {
    XString result(*this);
    result += text;
    return result;
}

XString operator+(const char *text, const XString &other) {
    XString result(text);
    result += other;
    return result;
}

int XString::Format(int size, const char *format, ...) {
    if (size <= 0 || !format) {
        MakeEmpty();
        return 0;
    }
    // Formatted into a new block, so arguments that point into this string stay valid.
    char *block = NewBlock(static_cast<size_t>(size) - 1);
    va_list args;
    va_start(args, format);
    int n = FormatCLocaleV(block, static_cast<size_t>(size), format, args);
    va_end(args);
    if (n < 0)
        n = 0;
    // vsnprintf returns the length the whole text would need, not what it wrote. With size 4, "%d"
    // of 12345 returns 5, is cut to 3 here, and the string becomes "123".
    if (n > size - 1)
        n = size - 1;
    block[n] = '\0';
    // Gives back the unused part of the size the caller allowed; if that fails, the larger block
    // is kept and is just as valid.
    if (char *shrunk = static_cast<char *>(std::realloc(block, static_cast<size_t>(n) + 1)))
        block = shrunk;
    Adopt(block, n);
    return n;
}

void XString::Truncate(int count) {
    if (count < 0)
        count = 0;
    // Also covers the shared empty buffer, whose length is 0: beyond this point the buffer is a
    // heap block that may be written and resized. Truncating to 0 keeps a one-byte block rather
    // than going back to the shared one.
    if (count >= m_length)
        return;
    m_length = count;
    m_buffer[m_length] = '\0';
    // A failed shrink keeps the larger block, which still holds the right text.
    if (char *shrunk = static_cast<char *>(std::realloc(m_buffer, static_cast<size_t>(m_length) + 1)))
        m_buffer = shrunk;
}

// Builds the result in a new block, so text may be this same string: "ab" inserted into itself at
// 1 gives "a" + "ab" + "b", that is "aabb". Adopt has to come last because it frees the block that
// text may still be using.
void XString::Insert(const XString &text, int position) {
    if (position < 0)
        position = 0;
    if (position > m_length)
        position = m_length;
    if (text.m_length > INT_MAX - 1 - m_length)
        throw XException(kReallocFailed, 0);
    size_t newLength = static_cast<size_t>(m_length) + static_cast<size_t>(text.m_length);
    char *block = static_cast<char *>(std::malloc(newLength + 1));
    if (!block)
        throw XException(kReallocFailed, 0);
    std::memcpy(block, m_buffer, static_cast<size_t>(position));
    std::memcpy(block + position, text.m_buffer, static_cast<size_t>(text.m_length));
    std::memcpy(block + position + text.m_length, m_buffer + position,
                static_cast<size_t>(m_length - position));
    Adopt(block, static_cast<int>(newLength));
}

// Plain ASCII of known length is narrowed directly; anything else is converted twice, first to
// measure and then to write. The string is replaced only at the end, so it keeps its old text when
// a conversion throws.
int XString::FromWide(const char16_t *text, int count, int codePage) {
    if (!text || count == 0) {
        MakeEmpty();
        return 0;
    }
    const unsigned flags = win32::WC_COMPOSITECHECK | win32::WC_SEPCHARS;
    unsigned page = static_cast<unsigned>(codePage);
    // A count of -1 gives no length to scan, so such text takes the conversion below even when it
    // is ASCII.
    if (count > 0 && KnownPage(page) && AllAscii(text, count)) {
        char *block = NewBlock(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            block[i] = static_cast<char>(text[i]);
        Adopt(block, count);
        return count;
    }
    int needed = win32::WideCharToMultiByte(page, text, count, nullptr, 0, flags);
    if (needed <= 0)
        throw XException(kFromWideErrorText, static_cast<int>(win32::GetLastError()));
    char *block = NewBlock(static_cast<size_t>(needed));
    if (win32::WideCharToMultiByte(page, text, count, block, needed, flags) != needed) {
        std::free(block);
        throw XException(kFromWideErrorText, static_cast<int>(win32::GetLastError()));
    }
    // With count -1 the terminator was converted too; it is not part of the text.
    int length = count == -1 ? needed - 1 : needed;
    Adopt(block, length);
    return length;
}

XString XString::Left(int count) const {
    XString result;
    if (count > m_length)
        count = m_length;
    if (count > 0)
        result.Assign(m_buffer, count);
    return result;
}

XString XString::Mid(int position) const {
    XString result;
    if (position < 0)
        position = 0;
    if (position < m_length)
        result.Assign(m_buffer + position, m_length - position);
    return result;
}

// Searches the stored length, so it sees past embedded NULs. Returning the length for a miss makes
// Left(Find('=')) give "key" for "key=value" and the whole text when there is no '='.
int XString::Find(char c) const {
    const void *p = std::memchr(m_buffer, c, static_cast<size_t>(m_length));
    return p ? static_cast<int>(static_cast<const char *>(p) - m_buffer) : m_length;
}

// strstr stops at the first NUL, so text behind an embedded NUL is not searched, unlike in Find.
// An empty part matches at the start.
const char *XString::FindText(const char *part) const { return part ? std::strstr(m_buffer, part) : nullptr; }

// Lengths are compared first, so a string with an embedded NUL never equals a plain C text, and
// memcmp stays within both texts.
bool XString::operator==(const char *text) const {
    size_t n = SafeLength(text);
    return n == static_cast<size_t>(m_length) && std::memcmp(m_buffer, text ? text : "", n) == 0;
}

bool XString::operator==(const XString &other) const {
    return m_length == other.m_length &&
           std::memcmp(m_buffer, other.m_buffer, static_cast<size_t>(m_length)) == 0;
}

// Stops at the first NUL, so strings that differ only behind an embedded NUL compare as 0 although
// operator== tells them apart. "\x80" against "a" gives -128 - 97 = -225.
int XString::Compare(const char *text) const {
    const signed char *a = reinterpret_cast<const signed char *>(m_buffer);
    const signed char *b = reinterpret_cast<const signed char *>(text ? text : "");
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a - *b;
}

int XString::CompareNoCase(const char *text) const { return CompareTextNoCase(m_buffer, text); }

// The first point is accepted anywhere and a second one fails the digit test: "." and "1." pass,
// "1.2.3" and "-5" do not.
bool XString::IsNumber() const {
    bool point = false;
    for (int i = 0; i < m_length; ++i) {
        char c = m_buffer[i];
        if (c == '.' && !point)
            point = true;
        else if (!IsDigit(c))
            return false;
    }
    return true;
}

// For " -42x" the value runs 0, -4, -42, stops at 'x' and is returned as it stands because of the
// sign; without the sign it would be negated to 42.
int XString::ToInt() const {
    const char *p = m_buffer;
    while (IsSpaceAscii(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Accumulated as a negative number, which reaches INT_MIN without overflow.
    long long value = 0;
    for (; IsDigit(*p); ++p) {
        value = value * 10 - (*p - '0');
        // Holding the value one below INT_MIN keeps a long run of digits from overflowing long
        // long, yet still marks it as out of range for the tests below.
        if (value < static_cast<long long>(INT_MIN) - 1)
            value = static_cast<long long>(INT_MIN) - 1;
    }
    if (negative)
        return value < INT_MIN ? INT_MIN : static_cast<int>(value);
    return -value > INT_MAX ? INT_MAX : static_cast<int>(-value);
}

double XString::ToDouble() const { return ParseDoubleCLocale(m_buffer); }

// The range is tested before the cast because converting a double that float cannot represent is
// undefined. NaN fails both tests and is cast as NaN.
float XString::ToFloat() const {
    double d = ToDouble();
    if (d > FLT_MAX)
        return HUGE_VALF;
    if (d < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(d);
}

void XString::RemoveChars(const XString &set) { RemoveBytesOf(set.m_buffer, set.m_length); }

void XString::RemoveChars(const char *set) {
    // A set of one byte (a TAB, most often) needs no table, and a text without that byte no pass.
    if (set && set[0] != '\0' && set[1] == '\0') {
        const void *first = std::memchr(m_buffer, set[0], static_cast<size_t>(m_length));
        if (!first)
            return;
        // Bytes before the first hit are already in place, so moving starts there. For "a\tb\tc"
        // kept starts at 1, 'b' goes to 1 and 'c' to 2, and Truncate(3) leaves "abc".
        int kept = static_cast<int>(static_cast<const char *>(first) - m_buffer);
        for (int i = kept + 1; i < m_length; ++i) {
            if (m_buffer[i] != set[0])
                m_buffer[kept++] = m_buffer[i];
        }
        Truncate(kept);
        return;
    }
    RemoveBytesOf(set, static_cast<int>(SafeLength(set)));
}

void XString::RemoveBytesOf(const char *set, int setLength) {
    // The set may be this string's own text: it is read whole before any byte moves.
    const ByteSet bytes(set, setLength);
    int kept = 0;
    // kept never runs ahead of i, so no byte is overwritten before it has been read.
    for (int i = 0; i < m_length; ++i) {
        if (!bytes.Has(m_buffer[i]))
            m_buffer[kept++] = m_buffer[i];
    }
    Truncate(kept);
}

// Bytes 0x80-0xFF count as -128..-1, so RemoveRange(-128, -1) removes everything outside ASCII.
// When low is above high nothing is removed.
void XString::RemoveRange(int low, int high) {
    int kept = 0;
    for (int i = 0; i < m_length; ++i) {
        int v = static_cast<signed char>(m_buffer[i]);
        if (v < low || v > high)
            m_buffer[kept++] = m_buffer[i];
    }
    Truncate(kept);
}

void XString::TrimRight(const XString &set) { TrimBytesOf(set.m_buffer, set.m_length); }

void XString::TrimRight(const char *set) { TrimBytesOf(set, static_cast<int>(SafeLength(set))); }

// Only finds the new end; when no trailing byte matches, n is still the length and Truncate does
// nothing.
void XString::TrimBytesOf(const char *set, int setLength) {
    const ByteSet bytes(set, setLength);
    int n = m_length;
    while (n > 0 && bytes.Has(m_buffer[n - 1]))
        --n;
    Truncate(n);
}

void XString::RemoveAll(const XString &part) {
    if (part.m_length == 0)
        return;
    // part may be this same string, whose bytes and length change in the loop, so the search works
    // on a copy.
    std::string p(part.m_buffer, static_cast<size_t>(part.m_length));
    // Each hit shortens the text, so the loop ends. Removing "ab" from "aabb" first leaves "ab",
    // which the next search finds as well, leaving "".
    for (;;) {
        const void *hit = memmem(m_buffer, static_cast<size_t>(m_length), p.data(), p.size());
        if (!hit)
            break;
        int at = static_cast<int>(static_cast<const char *>(hit) - m_buffer);
        int size = static_cast<int>(p.size());
        std::memmove(m_buffer + at, m_buffer + at + size, static_cast<size_t>(m_length - at - size));
        m_length -= size;
        m_buffer[m_length] = '\0';
    }
    // The shared buffer must not reach realloc. The loop cannot have written to it either, since a
    // non-empty part is not found in a text of length 0.
    if (m_buffer == s_empty)
        return;
    if (char *shrunk = static_cast<char *>(std::realloc(m_buffer, static_cast<size_t>(m_length) + 1)))
        m_buffer = shrunk;
}

void XString::Replace(char from, char to) {
    for (int i = 0; i < m_length; ++i) {
        if (m_buffer[i] == from)
            m_buffer[i] = to;
    }
}

void XString::MakeUpper() {
    for (int i = 0; i < m_length; ++i)
        m_buffer[i] = ToUpperAscii(m_buffer[i]);
}

XString XString::Lower() const {
    XString result(*this);
    for (int i = 0; i < result.m_length; ++i)
        result.m_buffer[i] = ToLowerAscii(result.m_buffer[i]);
    return result;
}

// Finds both ends, then moves the middle to the front. For "  ab " begin is 2 and end 4, so 2
// bytes move and Truncate(2) ends the text behind them. In an all-blank text begin meets end and
// the length becomes 0.
void XString::Trim() {
    int begin = 0, end = m_length;
    while (begin < end && IsSpaceAscii(m_buffer[begin]))
        ++begin;
    while (end > begin && IsSpaceAscii(m_buffer[end - 1]))
        --end;
    if (begin > 0)
        std::memmove(m_buffer, m_buffer + begin, static_cast<size_t>(end - begin));
    Truncate(end - begin);
}

XString XString::Quoted() const {
    XString result("\"");
    result += *this;
    result += "\"";
    return result;
}

XString XString::SingleQuoted() const {
    XString result("'");
    result += *this;
    result += "'";
    return result;
}

char16_t *XString::WinToWChar(int capacity, char16_t *out) const {
    if (!out || capacity <= 0) {
        // No conversion has run at this point to set an error, so one is set here for the
        // exception to carry.
        win32::SetLastError(win32::ERROR_INSUFFICIENT_BUFFER);
        throw XException(kWinToWCharErrorText, static_cast<int>(win32::GetLastError()));
    }
    // The terminator is converted with the text, so "abc" needs a capacity of 4, and even an empty
    // string yields one unit; a result of 0 can therefore only mean failure.
    if (win32::MultiByteToWideChar(win32::CP_ACP, m_buffer, m_length + 1, out, capacity) == 0)
        throw XException(kWinToWCharErrorText, static_cast<int>(win32::GetLastError()));
    return out;
}

bool IsAllDigits(const XString &text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        // operator[] returns a pointer to the byte, hence the dereference.
        if (!IsDigit(*text[i]))
            return false;
    }
    return true;
}

// Neither pointer may be null.
int CompareXStrings(const XString *a, const XString *b) { return a->Compare(b->GetText()); }
