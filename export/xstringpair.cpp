// Key and value records of the look-up lists.
#include "xstringpair.h"

#include "libraries/core/xvector.h"

XStringPair::~XStringPair() = default;

int XStringPairCompare(const XStringPair *a, const XStringPair *b) {
    return a->GetKey().Compare(b->GetKey().GetText());
}

void DeleteXStringPairVector(XVector *vector) {
    if (vector)
        vector->DeleteAll();
}
