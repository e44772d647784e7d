// Version numbers. Each piece is read into unsigned 32-bit arithmetic, so a negative or over-long
// number keeps the low bits of its two's-complement value (-1 as a major is 31, 4294967297 is 1)
// instead of overflowing int as atoi would.
#include "xversion.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads one piece as atoi does and moves text to the "." that ends it, or to the end.
uint32_t ReadPiece(const char *&text) {
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10u + uint32_t(*text++ - '0');
    while (*text && *text != '.')
        ++text;
    return negative ? 0u - value : value;
}

} // namespace

uint32_t XVersion::Pack(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a & 0x1Fu) << 27 | (b & 0x1Fu) << 22 | (c & 0x3Fu) << 16 | (d & 0xFFFFu);
}

uint32_t XVersion::Parse(const char *text) {
    uint32_t parts[4] = {0, 0, 0, 0};
    if (text) {
        for (int i = 0; i < 4; ++i) {
            parts[i] = ReadPiece(text);
            if (*text != '.')
                break;
            ++text;
        }
    }
    m_value = Pack(parts[0], parts[1], parts[2], parts[3]);
    return m_value;
}

XString XVersion::Format(int parts) const {
    if (parts < 1)
        parts = 1;
    if (parts > 4)
        parts = 4;
    static const char *const kFormats[4] = {"%u", "%u.%u", "%u.%u.%u", "%u.%u.%u.%u"};
    // The largest text, "31.31.63.65535", is 14 bytes.
    XString text;
    text.Format(50, kFormats[parts - 1], Major(), Minor(), Release(), Build());
    return text;
}
