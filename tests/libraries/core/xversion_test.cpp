// Version packing, the reading of version text and its formatting.
#include "libraries/core/xversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
    const char *text;
    uint32_t value;
    const char *formatted; // four parts
};

const ParseCase kParseCases[] = {
    {"7.5.0.0", 7u << 27 | 5u << 22, "7.5.0.0"},
    {"2.1", 2u << 27 | 1u << 22, "2.1.0.0"},
    {"", 0, "0.0.0.0"},
    {"1.2.3.4", 1u << 27 | 2u << 22 | 3u << 16 | 4u, "1.2.3.4"},
    {"1.2.3.70000", 1u << 27 | 2u << 22 | 3u << 16 | 4464u, "1.2.3.4464"},
    {"1.40.0.0", 1u << 27 | 8u << 22, "1.8.0.0"},
    {"33.0.0.0", 1u << 27, "1.0.0.0"},
    {"1.2.64.0", 1u << 27 | 2u << 22, "1.2.0.0"},
    {"31.31.63.65535", 0xFFFFFFFFu, "31.31.63.65535"},
    // atoi reading: leading blanks and a sign, digits up to the first other byte.
    {" 3. +4.5x.6", 3u << 27 | 4u << 22 | 5u << 16 | 6u, "3.4.5.6"},
    {"1.2.3.4.5.6", 1u << 27 | 2u << 22 | 3u << 16 | 4u, "1.2.3.4"},
    {"a.b", 0, "0.0.0.0"},
    {"..7", 7u << 16, "0.0.7.0"},
    // Negative and oversized pieces keep the low bits of their two's-complement value.
    {"-1.0.0.0", 31u << 27, "31.0.0.0"},
    {"0.0.0.-2", 0xFFFEu, "0.0.0.65534"},
    {"4294967297.0.0.0", 1u << 27, "1.0.0.0"},
};

TEST(XVersion, ParsePacksAndFormats) {
    for (const ParseCase &c : kParseCases) {
        XVersion v(c.text);
        EXPECT_EQ(c.value, v.Value()) << "\"" << c.text << "\"";
        EXPECT_STREQ(c.formatted, v.Format(4).GetText()) << "\"" << c.text << "\"";
    }
}

TEST(XVersion, AnOverlongNumberIsDefined) {
    // 2^64 + 3 fits no integer type; only its low bits count.
    XVersion v("1.0.0.18446744073709551619");
    EXPECT_EQ(1u, v.Major());
    EXPECT_EQ(3u, v.Build());
}

TEST(XVersion, FormatTakesTheFirstParts) {
    XVersion v("7.5.2.9");
    const struct {
        int parts;
        const char *text;
    } cases[] = {{1, "7"}, {2, "7.5"}, {3, "7.5.2"}, {4, "7.5.2.9"}, {0, "7"}, {-3, "7"}, {9, "7.5.2.9"}};
    for (const auto &c : cases)
        EXPECT_STREQ(c.text, v.Format(c.parts).GetText()) << c.parts << " parts";
}

TEST(XVersion, CopyCompareAndSet) {
    XVersion a("7.5.0.0");
    XVersion b = a;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.Set(XVersion::Pack(7, 5, 0, 1));
    EXPECT_TRUE(a != b);
    EXPECT_EQ(a.Value() + 1, b.Value());
    XVersion none;
    EXPECT_EQ(0u, none.Value());
    EXPECT_EQ(0u, XVersion(nullptr).Value());
    EXPECT_EQ(0u, none.Parse(nullptr));
    EXPECT_TRUE(a.Value() > XVersion("7.4.63.65535").Value()); // packed values order as versions
}

} // namespace
