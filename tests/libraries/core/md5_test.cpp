// MD5 against the RFC 1321 test suite, whole and in pieces.
#include "libraries/core/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Hex(const unsigned char digest[16]) {
    // Room for 32 digits and a NUL. Each pass writes two digits and a NUL, which the next pass
    // overwrites; the last one lands in out[32]. Byte 0x0a becomes "0a", so the length is fixed.
    char out[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
    return out;
}

// The digest is written in lowercase hex, because it is compared with the text Hex returns.
struct Case {
    const char *input;
    const char *digest;
};

// Appendix A.5 of RFC 1321.
const Case kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, RfcTestSuite) {
    for (const Case &c : kRfcSuite) {
        unsigned char digest[16];
        Md5::Digest(c.input, unsigned(std::strlen(c.input)), digest);
        EXPECT_EQ(c.digest, Hex(digest)) << "input \"" << c.input << "\"";
    }
}

TEST(Md5, PiecesGiveTheDigestOfTheWhole) {
    // Piece sizes that straddle block and padding boundaries (55, 56, 63, 64 and 65 bytes).
    std::string text;
    // The 26 letters do not divide a 64-byte block evenly, so neighbouring blocks differ (the
    // second starts with 'm') and a repeated or swapped block would change the digest.
    for (int i = 0; i < 300; ++i)
        text += char('a' + i % 26);
    // With the 0x80 byte and the 8-byte length, 55 bytes fill exactly one block, while 56 need a
    // second.
    const unsigned sizes[] = {0, 1, 55, 56, 63, 64, 65, 127, 128, 129, 300};
    for (unsigned total : sizes) {
        unsigned char whole[16];
        Md5::Digest(text.data(), total, whole);
        for (unsigned piece : {1u, 7u, 63u, 64u, 100u}) {
            Md5::Context context;
            Md5::Init(context);
            // A total of 0 makes no Update call, so Final then works on a context fresh from Init.
            // The last piece is cut to what is left: 129 bytes in pieces of 100 are fed as 100 and
            // 29.
            for (unsigned at = 0; at < total; at += piece)
                Md5::Update(context, text.data() + at, std::min(piece, total - at));
            unsigned char parts[16];
            Md5::Final(context, parts);
            EXPECT_EQ(Hex(whole), Hex(parts)) << total << " bytes in pieces of " << piece;
        }
    }
}

TEST(Md5, FinalClearsTheContext) {
    Md5::Context context;
    Md5::Init(context);
    // Six bytes do not fill a block, so they have to wait in the context until Final, which must
    // then wipe them too.
    Md5::Update(context, "secret", 6);
    unsigned char digest[16];
    Md5::Final(context, digest);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&context);
    for (size_t i = 0; i < sizeof context; ++i)
        ASSERT_EQ(0, bytes[i]) << "byte " << i;
}

} // namespace
