// XData: capacity is always a whole number of blocks, so small growth steps do not reallocate.
#include "xdata.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "xexception.h"

XData::XData(int block) : m_data(nullptr), m_length(0), m_capacity(0), m_block(block > 0 ? block : 1) {}

XData::XData(const void *bytes, int count, int block) : XData(block) {
    if (bytes != nullptr && count > 0) {
        Alloc(count);
        std::memcpy(m_data, bytes, static_cast<size_t>(count));
    }
}

XData::XData(const XData &other)
    : XObject(other), m_data(nullptr), m_length(0), m_capacity(0), m_block(other.m_block) {
    if (other.m_length > 0) {
        Alloc(other.m_length);
        std::memcpy(m_data, other.m_data, static_cast<size_t>(other.m_length));
    }
}

XData &XData::operator=(const XData &other) {
    if (this == &other)
        return *this;
    // The copy is made before any member changes, so a failed allocation leaves this buffer as it
    // was; after the swaps the old bytes belong to copy, whose destructor frees them.
    XData copy(other);
    std::swap(m_data, copy.m_data);
    std::swap(m_length, copy.m_length);
    std::swap(m_capacity, copy.m_capacity);
    std::swap(m_block, copy.m_block);
    return *this;
}

XData::~XData() { Free(); }

void XData::Free() {
    std::free(m_data);
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

// Computed in 64 bits so that rounding up cannot overflow: with a block of 50, length 51 gives
// 100, while INT_MAX would need 2147483650 and gives -1, which callers treat as a failed
// allocation.
int XData::RoundUp(int length) const {
    const long long blocks = (static_cast<long long>(length) + m_block - 1) / m_block;
    const long long capacity = blocks * m_block;
    return capacity > INT_MAX ? -1 : static_cast<int>(capacity);
}

void XData::Alloc(int length) {
    // The old bytes go first, so a throw below leaves the buffer empty.
    Free();
    if (length <= 0)
        return;
    const int capacity = RoundUp(length);
    void *data = capacity > 0 ? std::calloc(static_cast<size_t>(capacity), 1) : nullptr;
    if (data == nullptr)
        throw XException(XException::kAllocFailedText, 0);
    m_data = static_cast<unsigned char *>(data);
    m_length = length;
    m_capacity = capacity;
}

void XData::Resize(int length) {
    if (length < 0)
        length = 0;
    // With a block of 50 and a capacity of 100, lengths 51 to 100 stay in place; 50 shrinks and
    // 101 grows.
    if (length > m_capacity || m_capacity - m_block >= length) {
        const int capacity = RoundUp(length);
        if (capacity == 0) {
            Free();
            return;
        }
        // realloc keeps the old block when it fails, so m_data is replaced only after the check.
        void *data = capacity > 0 ? std::realloc(m_data, static_cast<size_t>(capacity)) : nullptr;
        if (data == nullptr)
            throw XException(XException::kReallocFailedText, 0);
        m_data = static_cast<unsigned char *>(data);
        m_capacity = capacity;
    }
    // Bytes past the old length may be left from an earlier shrink or uninitialised after realloc.
    if (length > m_length)
        std::memset(m_data + m_length, 0, static_cast<size_t>(length - m_length));
    m_length = length;
}
