// A four-part version number a.b.c.d packed into one 32-bit value, so versions are stored, copied and
// compared as integers. Bits 27..31 hold a, 22..26 b, 16..21 c and 0..15 d; each part keeps only its
// low bits (a major of 33 is stored as 1).
#pragma once

#include "xstring.h"

#include <cstdint>

class XVersion {
public:
    XVersion() = default;
    explicit XVersion(const char *text) { Parse(text); }

    // Sets the value from text such as "7.5.0.0" and returns it. Pieces are cut at ".", read as
    // atoi reads (leading blanks and a sign, up to the first non-digit); missing pieces are 0 and
    // pieces after the fourth are ignored. A null text gives 0.
    uint32_t Parse(const char *text);

    void Set(uint32_t value) { m_value = value; }
    uint32_t Value() const { return m_value; }

    unsigned Major() const { return m_value >> 27; }
    unsigned Minor() const { return (m_value >> 22) & 0x1F; }
    unsigned Release() const { return (m_value >> 16) & 0x3F; }
    unsigned Build() const { return m_value & 0xFFFF; }

    // The first parts numbers (1 to 4; a count outside that range is taken as its nearest end),
    // joined by ".".
    XString Format(int parts) const;

    // Packs the four parts, keeping the low bits of each.
    static uint32_t Pack(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

    bool operator==(const XVersion &other) const { return m_value == other.m_value; }
    bool operator!=(const XVersion &other) const { return m_value != other.m_value; }

private:
    uint32_t m_value = 0;
};
