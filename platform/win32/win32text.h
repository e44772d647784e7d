// Text conversion between narrow code pages and UTF-16 (char16_t), in the manner of the Win32 calls.
// The ANSI code page is always Windows-1252 from a built-in table, whatever the environment says, so
// the files this program writes keep one byte format; Mac Roman has a second built-in table.
#pragma once

#include <string>

namespace win32 {

constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_MACCP = 2;
constexpr unsigned CP_UTF8 = 65001;
constexpr unsigned CP_WINDOWS1252 = 1252;
constexpr unsigned CP_MACROMAN = 10000;

// Flags of WideCharToMultiByte: compose a base character and its combining marks into one
// precomposed character where the code page has one; with WC_SEPCHARS, a mark that cannot be
// composed becomes the default character on its own.
constexpr unsigned WC_COMPOSITECHECK = 0x200;
constexpr unsigned WC_SEPCHARS = 0x20;

// Converts srcLen bytes (-1: up to and including the NUL) to UTF-16. With dstLen 0 nothing is
// written and the number of units needed is returned. Returns the units written, or 0 on failure
// with the last error set: ERROR_INVALID_PARAMETER (null source, srcLen 0 or below -1, unknown code
// page) or ERROR_INSUFFICIENT_BUFFER. Bytes that are not valid UTF-8 become U+FFFD.
int MultiByteToWideChar(unsigned codePage, const char *src, int srcLen, char16_t *dst, int dstLen);

// Converts srcLen UTF-16 units (-1: up to and including the NUL) to the code page; a character the
// code page lacks becomes "?". Sizes and failures as MultiByteToWideChar.
int WideCharToMultiByte(unsigned codePage, const char16_t *src, int srcLen, char *dst, int dstLen,
                        unsigned flags = 0);

// Whole-string conversions; a null source gives an empty result. len -1: up to the NUL.
std::u16string AnsiToUtf16(const char *s, int len = -1);
std::string Utf16ToAnsi(const std::u16string &s);
// Whether s has a form in the ANSI code page that reads back as s: no character lacks one (none
// becomes "?") and none is composed with its marks into another.
bool HasAnsiForm(const std::u16string &s);
std::string Utf16ToUtf8(const std::u16string &s);
std::u16string Utf8ToUtf16(const std::string &s);

// Windows-1252 text to UTF-8 and back; file names are UTF-8 at the system call.
std::string AnsiToUtf8(const std::string &s);
std::string Utf8ToAnsi(const std::string &s);

} // namespace win32
