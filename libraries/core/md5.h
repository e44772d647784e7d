// MD5 message digest (RFC 1321). The SQLite wrapper turns a passphrase into a 16-byte key with it,
// so the digest must match the RFC for every input.
#pragma once

#include <cstdint>

class Md5 {
public:
    // The running state of one digest: chaining words A, B, C, D, the message length in bits
    // (low word, high word) and the bytes of the block not yet compressed.
    struct Context {
        uint32_t state[4];
        uint32_t bits[2];
        unsigned char block[64];
    };

    // Sets the chaining words to the RFC 1321 initial values and the bit count to 0.
    static void Init(Context &context);
    // Appends bytes, compressing every full 64-byte block.
    static void Update(Context &context, const void *bytes, unsigned length);
    // Pads, compresses the rest, writes A, B, C, D as little-endian words and clears the context.
    static void Final(Context &context, unsigned char digest[16]);
    // The digest of one whole buffer.
    static void Digest(const void *bytes, unsigned length, unsigned char digest[16]);

    // One RFC 1321 compression of a 64-byte block given as sixteen little-endian words.
    static void Transform(uint32_t state[4], const uint32_t words[16]);
    // Turns count little-endian words in place into host words; nothing to do on a little-endian CPU.
    static void ByteReverse(uint32_t *words, unsigned count);
};
