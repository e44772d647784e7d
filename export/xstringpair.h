// A key and a value: the record of the sorted look-up lists of the data-access layer and the bridge.
#pragma once

#include "libraries/core/xobject.h"
#include "libraries/core/xstring.h"

class XVector;

class XStringPair : public XObject {
public:
    XStringPair() = default;
    XStringPair(const XString &key, const XString &value) : m_key(key), m_value(value) {}
    ~XStringPair() override;

    const XString &GetKey() const { return m_key; }
    const XString &GetValue() const { return m_value; }
    void SetKey(const XString &key) { m_key = key; }
    void SetValue(const XString &value) { m_value = value; }

private:
    XString m_key;
    XString m_value;
};

// Orders pairs by key in byte order (as XString::Compare): the compare function of look-up lists.
int XStringPairCompare(const XStringPair *a, const XStringPair *b);

// Deletes every pair of the vector and empties it; a null vector is ignored.
void DeleteXStringPairVector(XVector *vector);
