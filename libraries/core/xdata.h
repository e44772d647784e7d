// A growable byte buffer allocated in whole blocks of a size fixed at construction; the data access
// layer keeps binary field values in it.
#pragma once

#include "xobject.h"

class XData : public XObject {
public:
    static constexpr int kDefaultBlock = 50;

    // A block of 0 or below counts as 1.
    explicit XData(int block = kDefaultBlock);
    // A copy of count bytes (none for a null pointer or count <= 0).
    XData(const void *bytes, int count, int block = kDefaultBlock);
    XData(const XData &other);
    // A copy of the other's bytes and block size; assigning an empty buffer empties this one.
    XData &operator=(const XData &other);
    ~XData() override;

    // Frees the bytes; length and capacity become 0.
    void Free();
    // Discards the content and allocates length bytes (zeroed), the capacity rounded up to whole
    // blocks; 0 or below leaves the buffer empty. Throws "Failed to allocate memory.".
    void Alloc(int length);
    // Keeps the content (new bytes zeroed) and sets the length. The capacity is recomputed only when
    // the length exceeds it or a whole block or more would be spare. Throws "Failed to reallocate
    // memory." and leaves the buffer unchanged when it cannot grow. Below 0 counts as 0.
    void Resize(int length);

    unsigned char *GetData() { return m_data; }
    const unsigned char *GetData() const { return m_data; }
    int GetLength() const { return m_length; }
    int GetCapacity() const { return m_capacity; }
    int GetBlock() const { return m_block; }

private:
    int RoundUp(int length) const;

    unsigned char *m_data;
    int m_length;
    int m_capacity;
    int m_block;
};
