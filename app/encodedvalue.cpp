// Decoding of values that the host passes in encoded form.
#include "encodedvalue.h"

const char *const kEncodedValueAlphabet = "0123456789ABCDEF";

static int symbolPosition(QChar symbol) {
    for (int i = 0; i < 16; ++i)
        if (symbol == QLatin1Char(kEncodedValueAlphabet[i]))
            return i;
    return -1;
}

int encodedSymbolValue(QChar symbol) {
    int position = symbolPosition(symbol);
    return position < 0 ? 3 : position;
}

QString decodeEncodedValue(const QString &text, bool *malformed) {
    bool bad = (text.size() % 2) != 0;
    QString plain;
    plain.reserve(text.size() / 2);
    // Only whole pairs are read, so an odd length never reaches past the end of the text.
    for (int i = 0; i + 1 < text.size(); i += 2) {
        if (symbolPosition(text[i]) < 0 || symbolPosition(text[i + 1]) < 0)
            bad = true;
        int high = encodedSymbolValue(text[i]);
        int low = encodedSymbolValue(text[i + 1]);
        plain.append(QChar(high * 16 + (low % 16)));
    }
    if (malformed)
        *malformed = bad;
    return plain;
}
