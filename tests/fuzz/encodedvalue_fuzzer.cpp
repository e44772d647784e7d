// Fuzz target of the decoder of encoded (secret) parameter values: any text decodes to half as many
// characters and is called malformed exactly when it is not whole symbol pairs of the alphabet, and
// the input's bytes, encoded as the host encodes them, decode back to those bytes.
#include "fuzzsupport.h"

#include "app/encodedvalue.h"

#include <QString>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    bool malformed = false;
    const QString plain = decodeEncodedValue(text, &malformed);
    FUZZ_CHECK(plain.size() == text.size() / 2, "the decoded value has a wrong length");
    bool symbolsOnly = text.size() % 2 == 0;
    for (QChar c : text)
        symbolsOnly = symbolsOnly && c.unicode() < 128 && c.unicode() != 0 &&
                      std::strchr(kEncodedValueAlphabet, static_cast<char>(c.unicode())) != nullptr;
    FUZZ_CHECK(malformed == !symbolsOnly, "malformed does not say whether the text is whole symbol pairs");
    for (QChar c : plain)
        FUZZ_CHECK(c.unicode() <= 0xFF, "a decoded character is not one byte");

    QString encoded;
    for (size_t i = 0; i < size; ++i) {
        encoded += QChar(kEncodedValueAlphabet[data[i] >> 4]);
        encoded += QChar(kEncodedValueAlphabet[data[i] & 0x0F]);
    }
    const QString decoded = decodeEncodedValue(encoded, &malformed);
    FUZZ_CHECK(!malformed, "a value the host encoded counts as malformed");
    FUZZ_CHECK(decoded == QString::fromLatin1(reinterpret_cast<const char *>(data), static_cast<int>(size)),
               "an encoded value does not decode back to its bytes");
    return 0;
}
