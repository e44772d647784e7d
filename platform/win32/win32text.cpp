// Conversion between Windows-1252, Mac Roman, UTF-8 and UTF-16 from built-in tables, so the bytes
// written never depend on the machine's locale.
#include "win32text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "win32error.h"

namespace win32 {

namespace {

// Windows-1252 bytes 0x80-0x9F; 0xA0-0xFF are the Latin-1 characters of the same number. The five
// bytes Windows-1252 leaves unassigned map to the C1 controls of the same number, as Windows does,
// so every byte survives a round trip.
const char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Mac Roman bytes 0x80-0xFF (0xDB is the euro sign, 0xF0 the Apple logo in the private use area).
const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Base character + combining mark = precomposed character, for every precomposed character of the
// two narrow code pages.
struct Composition {
    // All three fields are single UTF-16 units, so a pair above U+FFFF cannot be an entry here.
    char16_t base;
    char16_t mark;
    char16_t composed;
};

// Both single-byte pages share this list, so an entry counts only where the page in use has the
// composed character: U+0160 has a Windows-1252 byte but no Mac Roman one, and U+2260 the reverse.
// EncodeSingleByte makes that test for each entry it matches.
const Composition kCompositions[] = {
    {0x003D, 0x0338, 0x2260}, {0x0041, 0x0300, 0x00C0}, {0x0041, 0x0301, 0x00C1}, {0x0041, 0x0302, 0x00C2},
    {0x0041, 0x0303, 0x00C3}, {0x0041, 0x0308, 0x00C4}, {0x0041, 0x030A, 0x00C5}, {0x0043, 0x0327, 0x00C7},
    {0x0045, 0x0300, 0x00C8}, {0x0045, 0x0301, 0x00C9}, {0x0045, 0x0302, 0x00CA}, {0x0045, 0x0308, 0x00CB},
    {0x0049, 0x0300, 0x00CC}, {0x0049, 0x0301, 0x00CD}, {0x0049, 0x0302, 0x00CE}, {0x0049, 0x0308, 0x00CF},
    {0x004E, 0x0303, 0x00D1}, {0x004F, 0x0300, 0x00D2}, {0x004F, 0x0301, 0x00D3}, {0x004F, 0x0302, 0x00D4},
    {0x004F, 0x0303, 0x00D5}, {0x004F, 0x0308, 0x00D6}, {0x0053, 0x030C, 0x0160}, {0x0055, 0x0300, 0x00D9},
    {0x0055, 0x0301, 0x00DA}, {0x0055, 0x0302, 0x00DB}, {0x0055, 0x0308, 0x00DC}, {0x0059, 0x0301, 0x00DD},
    {0x0059, 0x0308, 0x0178}, {0x005A, 0x030C, 0x017D}, {0x0061, 0x0300, 0x00E0}, {0x0061, 0x0301, 0x00E1},
    {0x0061, 0x0302, 0x00E2}, {0x0061, 0x0303, 0x00E3}, {0x0061, 0x0308, 0x00E4}, {0x0061, 0x030A, 0x00E5},
    {0x0063, 0x0327, 0x00E7}, {0x0065, 0x0300, 0x00E8}, {0x0065, 0x0301, 0x00E9}, {0x0065, 0x0302, 0x00EA},
    {0x0065, 0x0308, 0x00EB}, {0x0069, 0x0300, 0x00EC}, {0x0069, 0x0301, 0x00ED}, {0x0069, 0x0302, 0x00EE},
    {0x0069, 0x0308, 0x00EF}, {0x006E, 0x0303, 0x00F1}, {0x006F, 0x0300, 0x00F2}, {0x006F, 0x0301, 0x00F3},
    {0x006F, 0x0302, 0x00F4}, {0x006F, 0x0303, 0x00F5}, {0x006F, 0x0308, 0x00F6}, {0x0073, 0x030C, 0x0161},
    {0x0075, 0x0300, 0x00F9}, {0x0075, 0x0301, 0x00FA}, {0x0075, 0x0302, 0x00FB}, {0x0075, 0x0308, 0x00FC},
    {0x0079, 0x0301, 0x00FD}, {0x0079, 0x0308, 0x00FF}, {0x007A, 0x030C, 0x017E},
};

constexpr char kDefaultChar = '?';
constexpr char16_t kReplacement = 0xFFFD;

enum class Page { Windows1252, MacRoman, Utf8, Invalid };

// Folds the code page numbers into the tables that serve them. An unknown number gives Invalid,
// which both public converters must reject before decoding, because the single-byte helpers treat
// every page other than MacRoman as Windows-1252.
Page PageOf(unsigned codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_WINDOWS1252:
        return Page::Windows1252;
    case CP_MACCP:
    case CP_MACROMAN:
        return Page::MacRoman;
    case CP_UTF8:
        return Page::Utf8;
    default:
        return Page::Invalid;
    }
}

// Byte 0x80 gives U+20AC in Windows-1252 but U+00C4 in Mac Roman, while 0xE9 in Windows-1252 falls
// past the 32-entry table and is U+00E9 directly. Callers must have branched off UTF-8 already.
char16_t DecodeByte(Page page, unsigned char b) {
    if (b < 0x80)
        return b;
    if (page == Page::MacRoman)
        return kMacRomanHigh[b - 0x80];
    return b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b);
}

// Reverse table of one single-byte page: UTF-16 unit -> byte, 0 for "no form" (NUL itself is
// handled before the table is consulted).
using ReverseTable = std::array<unsigned char, 0x10000>;

// Inverts DecodeByte by running it over the byte values, so the two directions cannot drift apart
// when a table is edited.
ReverseTable BuildReverse(Page page) {
    ReverseTable t;
    t.fill(0);
    // Starts at 1 because a stored 0 means "no form".
    for (int b = 1; b < 256; ++b)
        t[DecodeByte(page, static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
    return t;
}

// The first call builds both 64 KB tables, whichever page it asks for; later calls only pick one.
// Initialisation of local statics is thread-safe in C++, so no lock is needed.
const ReverseTable &ReverseOf(Page page) {
    static const ReverseTable windows1252 = BuildReverse(Page::Windows1252);
    static const ReverseTable macRoman = BuildReverse(Page::MacRoman);
    return page == Page::MacRoman ? macRoman : windows1252;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Expects a code point up to U+10FFFF that is not a surrogate, which the range checks in
// DecodeUtf8 ensure. U+1F600 less 0x10000 is 0xF600: its top ten bits 0x3D give 0xD83D and its low
// ten bits 0x200 give 0xDE00.
void AppendUtf16(std::u16string &out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// UTF-8 to UTF-16; each ill-formed sequence (its maximal valid prefix) becomes one U+FFFD.
void DecodeUtf8(const unsigned char *s, size_t n, std::u16string &out) {
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the first continuation byte
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII
        // characters.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            // After 0xE0 a continuation below 0xA0 would be an overlong form of something under
            // U+0800; after 0xED one above 0x9F would encode a surrogate.
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            // After 0xF0 a continuation below 0x90 would be overlong, and after 0xF4 one above
            // 0x8F would pass U+10FFFF.
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            // A stray continuation byte, or a byte that can start no sequence, is replaced alone
            // and decoding resumes at the next byte.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        int got = 0;
        while (got < need && j < n) {
            unsigned char c = s[j];
            // The narrowed range applies to the first continuation byte only; later ones may be
            // anything from 0x80 to 0xBF.
            unsigned char l = got == 0 ? lo : 0x80, h = got == 0 ? hi : 0xBF;
            if (c < l || c > h)
                break;
            // Each continuation adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
            ++j;
            ++got;
        }
        // Falling short covers both a wrong byte and input that ends inside a sequence.
        if (got == need)
            AppendUtf16(out, cp);
        else
            out.push_back(kReplacement);
        // j stands on the byte that broke the sequence, which is not consumed but examined afresh
        // as a lead byte: E2 82 41 gives U+FFFD and then "A". It is at least i + 1, so the loop
        // always advances.
        i = j;
    }
}

// Unpaired surrogates are replaced by U+FFFD, so the output is well-formed UTF-8 for any input. A
// NUL is an ordinary character here and does not end the text.
void EncodeUtf8(const char16_t *s, size_t n, std::string &out) {
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        if (IsHighSurrogate(s[i]) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
            // Reverses AppendUtf16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // low half is consumed here as well.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(s[i]) || IsLowSurrogate(s[i])) {
            cp = kReplacement;
        }
        // The shortest form that holds the value is chosen; U+00E9 takes two bytes, 0xC0 | 3 and
        // 0x80 | 0x29, that is C3 A9.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

// Composition looks one unit ahead and joins at most one mark to a base. With WC_COMPOSITECHECK on
// Windows-1252, "e" U+0301 becomes the byte 0xE9, "x" U+0301 becomes "x?", and a second mark after
// a composed pair becomes its own "?".
void EncodeSingleByte(Page page, const char16_t *s, size_t n, unsigned flags, std::string &out) {
    const ReverseTable &reverse = ReverseOf(page);
    for (size_t i = 0; i < n; ++i) {
        char16_t u = s[i];
        // The reverse table holds 0 for NUL, the same as for "no form", so without this step a
        // terminator would come out as "?".
        if (u == 0) {
            out.push_back('\0');
            continue;
        }
        // Every mark of the table is a combining diacritic (U+0300..U+036F); text without one, which
        // is nearly all text, need not walk the table for each character.
        if ((flags & WC_COMPOSITECHECK) && i + 1 < n && s[i + 1] >= 0x0300 && s[i + 1] <= 0x036F) {
            bool composed = false;
            for (const Composition &c : kCompositions) {
                // The last test keeps a pair apart when the page lacks the result: "S" U+030C is
                // the byte 0x8A in Windows-1252 but "S?" in Mac Roman.
                if (c.base == u && c.mark == s[i + 1] && reverse[c.composed] != 0) {
                    out.push_back(static_cast<char>(reverse[c.composed]));
                    ++i;
                    composed = true;
                    break;
                }
            }
            if (composed)
                continue;
        }
        // Without this step each half of the pair would miss the table and give a "?" of its own.
        if (IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
            out.push_back(kDefaultChar); // one character outside the page, one default character
            ++i;
            continue;
        }
        unsigned char b = reverse[u];
        out.push_back(b ? static_cast<char>(b) : kDefaultChar);
    }
}

// Copies a finished conversion to the caller's buffer following the Win32 size protocol.
template <class Unit> int Deliver(const std::basic_string<Unit> &result, Unit *dst, int dstLen) {
    // The count is returned as an int, so a longer result cannot be reported.
    if (result.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(result.size());
    // The size query comes before any use of dst, which may be null in this case.
    if (dstLen == 0)
        return needed;
    // A buffer that is too small is left untouched; no partial text is written.
    if (needed > dstLen) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // No terminator is added: the output ends in NUL only if the converted source did.
    std::memcpy(dst, result.data(), result.size() * sizeof(Unit));
    return needed;
}

} // namespace

// The whole text is converted into a temporary before Deliver looks at the buffer, so a size query
// costs as much as the real conversion.
int MultiByteToWideChar(unsigned codePage, const char *src, int srcLen, char16_t *dst, int dstLen) {
    Page page = PageOf(codePage);
    if (page == Page::Invalid || !src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is counted and converted like any other byte, and is part of the
    // returned length.
    size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(src);
    std::u16string result;
    // One unit per byte is always enough, since even a four-byte UTF-8 sequence yields only two
    // units.
    result.reserve(n);
    if (page == Page::Utf8) {
        DecodeUtf8(bytes, n, result);
    } else {
        for (size_t i = 0; i < n; ++i)
            result.push_back(DecodeByte(page, bytes[i]));
    }
    return Deliver(result, dst, dstLen);
}

// The flags matter only for the single-byte pages; the UTF-8 branch ignores them.
int WideCharToMultiByte(unsigned codePage, const char16_t *src, int srcLen, char *dst, int dstLen,
                        unsigned flags) {
    Page page = PageOf(codePage);
    if (page == Page::Invalid || !src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = 0;
    if (srcLen == -1) {
        while (src[n])
            ++n;
        ++n;
    } else {
        n = static_cast<size_t>(srcLen);
    }
    std::string result;
    // Exact or generous for single-byte pages, but only a starting size for UTF-8, where one unit
    // can take three bytes.
    result.reserve(n);
    if (page == Page::Utf8)
        EncodeUtf8(src, n, result);
    else
        EncodeSingleByte(page, src, n, flags, result);
    return Deliver(result, dst, dstLen);
}

// Any negative len means "up to the NUL", and unlike MultiByteToWideChar the terminator is not
// part of the result. With an explicit length, embedded NULs are kept.
std::u16string AnsiToUtf16(const char *s, int len) {
    std::u16string out;
    if (!s)
        return out;
    size_t n = len < 0 ? std::strlen(s) : static_cast<size_t>(len);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(DecodeByte(Page::Windows1252, static_cast<unsigned char>(s[i])));
    return out;
}

// Always composes, so a base and mark may come back from AnsiToUtf16 as one character; HasAnsiForm
// detects this.
std::string Utf16ToAnsi(const std::u16string &s) {
    std::string out;
    EncodeSingleByte(Page::Windows1252, s.data(), s.size(), WC_COMPOSITECHECK, out);
    return out;
}

// Tests by a round trip: U+20AC goes to 0x80 and back, so it passes, while "e" U+0301 returns as
// the single unit U+00E9 and fails. An empty string passes.
bool HasAnsiForm(const std::u16string &s) {
    const std::string ansi = Utf16ToAnsi(s);
    // The length is passed explicitly so that text after an embedded NUL is compared too.
    return AnsiToUtf16(ansi.c_str(), static_cast<int>(ansi.size())) == s;
}

std::string Utf16ToUtf8(const std::u16string &s) {
    std::string out;
    EncodeUtf8(s.data(), s.size(), out);
    return out;
}

std::u16string Utf8ToUtf16(const std::string &s) {
    std::u16string out;
    DecodeUtf8(reinterpret_cast<const unsigned char *>(s.data()), s.size(), out);
    return out;
}

std::string AnsiToUtf8(const std::string &s) {
    return Utf16ToUtf8(AnsiToUtf16(s.data(), static_cast<int>(s.size())));
}

// Goes through UTF-16, so ill-formed bytes turn into U+FFFD and then "?", and a decomposed 65 CC
// 81 becomes the single byte 0xE9.
std::string Utf8ToAnsi(const std::string &s) { return Utf16ToAnsi(Utf8ToUtf16(s)); }

} // namespace win32
