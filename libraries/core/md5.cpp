// RFC 1321 MD5. Blocks are decoded byte by byte into words, so the result is the same on any byte
// order and any alignment of the caller's data.
#include "md5.h"

#include <cstring>

namespace {

// A bitwise choice: where x has a 1 bit the result takes y's bit, elsewhere z's. G does the same
// with z as the selector between x and y.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
// n must stay within 1 to 31, since a shift by 32 is undefined for a 32-bit value; the entries of
// kShift run from 4 to 23.
inline uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Per-step shift amounts and additive constants (the integer part of 2^32 * |sin(i + 1)|).
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void DecodeBlock(const unsigned char *block, uint32_t words[16]) {
    for (int i = 0; i < 16; ++i) {
        // Each byte is widened before its shift, because a plain byte promotes to signed int and
        // 0x80 << 24 does not fit there. Bytes 01 02 03 04 give 0x04030201.
        words[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
                   uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
    }
}

void CompressBlock(uint32_t state[4], const unsigned char *block) {
    uint32_t words[16];
    DecodeBlock(block, words);
    Md5::Transform(state, words);
}

} // namespace

void Md5::Init(Context &context) {
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.bits[0] = 0;
    context.bits[1] = 0;
    std::memset(context.block, 0, sizeof context.block);
}

void Md5::Update(Context &context, const void *bytes, unsigned length) {
    const unsigned char *in = static_cast<const unsigned char *>(bytes);
    // The fill level of the block is not stored but derived from the bit count: after 70 bytes
    // bits[0] is 560, 560 >> 3 is 70, and 70 & 0x3F leaves 6 bytes waiting.
    unsigned used = (context.bits[0] >> 3) & 0x3F;

    uint32_t before = context.bits[0];
    context.bits[0] = before + (uint32_t(length) << 3);
    // An unsigned sum that wrapped is smaller than what it started from, which signals the carry
    // into the high word.
    if (context.bits[0] < before)
        ++context.bits[1];
    // The shift by 3 above drops the top three bits of length, so they are added here: a length of
    // 0x20000000 adds 0 to the low word and 1 to the high word.
    context.bits[1] += uint32_t(length) >> 29;

    if (used) {
        unsigned room = 64 - used;
        // Strictly less: input that exactly fills the block goes on to be compressed, so a full
        // block is never left waiting, which a fill level of 0 could not express.
        if (length < room) {
            std::memcpy(context.block + used, in, length);
            return;
        }
        std::memcpy(context.block + used, in, room);
        CompressBlock(context.state, context.block);
        in += room;
        length -= room;
    }
    while (length >= 64) {
        CompressBlock(context.state, in);
        in += 64;
        length -= 64;
    }
    // Fewer than 64 bytes remain, and they go to the start of the block because it was either
    // empty on entry or has just been compressed.
    std::memcpy(context.block, in, length);
}

void Md5::Final(Context &context, unsigned char digest[16]) {
    unsigned char length[8];
    // The count is saved before padding, since Update also counts the padding bytes and would
    // change the message length being recorded.
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<unsigned char>(context.bits[0] >> (8 * i));
        length[4 + i] = static_cast<unsigned char>(context.bits[1] >> (8 * i));
    }
    // One 0x80 byte, then zeros up to 56 bytes into a block, then the 64-bit bit count.
    static const unsigned char kPadding[64] = {0x80};
    unsigned used = (context.bits[0] >> 3) & 0x3F;
    // Brings the fill level to 56, leaving 8 bytes for the length. With 55 bytes used one padding
    // byte is enough; with 56 it takes 64, running into another block, which is also the most
    // kPadding can supply.
    unsigned padding = used < 56 ? 56 - used : 120 - used;
    Update(context, kPadding, padding);
    // These 8 bytes complete the block, so Update compresses it and the state is final before it
    // is read below.
    Update(context, length, 8);

    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            digest[4 * i + b] = static_cast<unsigned char>(context.state[i] >> (8 * b));
    // The chaining words are now zero, so the context needs Init before it can take another
    // message.
    std::memset(&context, 0, sizeof context);
}

void Md5::Digest(const void *bytes, unsigned length, unsigned char digest[16]) {
    Context context;
    Init(context);
    Update(context, bytes, length);
    Final(context, digest);
}

void Md5::Transform(uint32_t state[4], const uint32_t words[16]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = F(b, c, d);
            g = i;
        } else if (i < 32) {
            f = G(b, c, d);
            // The index steps through the words in a different order each round, 1, 6, 11 and so
            // on here; the odd multiplier makes every round use each of the sixteen words once.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = H(b, c, d);
            g = (3 * i + 5) & 15;
        } else {
            f = I(b, c, d);
            g = (7 * i) & 15;
        }
        // Computed before the registers move, because it needs the old a and b.
        uint32_t next = b + Rotl(a + f + kSine[i] + words[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding to the incoming state, instead of replacing it, chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5::ByteReverse(uint32_t *words, unsigned count) {
    // Words are assembled from bytes in little-endian order wherever a block is read, so the words
    // are already in host order; on a big-endian CPU a caller holding raw memory would swap here.
    const uint16_t probe = 1;
    if (*reinterpret_cast<const unsigned char *>(&probe) == 1)
        return;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t w = words[i];
        words[i] = (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
    }
}
