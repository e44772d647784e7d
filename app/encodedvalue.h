// The encoding of secret parameter values shared with the host: each byte is two symbols of a
// 16-symbol alphabet, high nibble first. The alphabet is "0123456789ABCDEF", so an encoded value is the
// upper-case hexadecimal form of its bytes.
#pragma once

#include <QString>

extern const char *const kEncodedValueAlphabet;

// The position of a symbol in the alphabet; 3 for a character that is not one of its symbols.
int encodedSymbolValue(QChar symbol);

// Decodes an encoded value into its plain text (each byte read as Latin-1). A trailing symbol without a
// partner is ignored and a symbol outside the alphabet counts as 3; either sets *malformed, so the
// caller can warn without showing the value.
QString decodeEncodedValue(const QString &text, bool *malformed = nullptr);
