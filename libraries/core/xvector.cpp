// XVector: item storage grown and shrunk in whole steps; sorted vectors insert by binary search.
#include "xvector.h"

#include <cstdlib>
#include <cstring>

#include "xexception.h"

// Keeps object pointers in one heap block whose capacity moves by m_step: an insertion into a full
// block adds a step, and removals give steps back. With a compare function, Find's binary search
// drives Add, IndexOf, Remove and AddUnique; without one they match by pointer in a linear scan.
// Append and InsertAt never compare, so on a sorted vector the caller must pick a position that
// keeps the order the search relies on.
XVector::XVector(int step) : m_step(step > 0 ? step : 1) {}

XVector::XVector(int step, XCompareFunction compare) : XVector(step) {
    if (compare) {
        m_compare = reinterpret_cast<ErasedFunction>(compare);
        m_trampoline = &XVector::CallPlain;
    }
}

XVector::~XVector() { std::free(m_items); }

// A function pointer may only be called through its real type, so the erased pointer is cast back
// here first.
int XVector::CallPlain(ErasedFunction f, const XObject *a, const XObject *b) {
    return reinterpret_cast<XCompareFunction>(f)(a, b);
}

void XVector::Resize(int capacity) {
    if (capacity <= 0) {
        std::free(m_items);
        m_items = nullptr;
        m_capacity = 0;
        return;
    }
    // The result goes into a separate pointer because a failed realloc leaves the old block valid;
    // m_items and m_capacity then still describe it.
    void *block = std::realloc(m_items, sizeof(XObject *) * static_cast<size_t>(capacity));
    if (!block)
        throw XException(m_items ? XException::kReallocFailedText : XException::kAllocFailedText, 0);
    m_items = static_cast<XObject **>(block);
    m_capacity = capacity;
}

void XVector::DeleteAll() {
    for (int i = 0; i < m_count && m_items[i]; ++i)
        delete m_items[i];
    Clear();
}

void XVector::Clear() {
    std::free(m_items);
    m_items = nullptr;
    m_capacity = 0;
    m_count = 0;
}

void XVector::Grow() {
    // Subtracting m_step from the limit, rather than adding it to m_capacity, keeps the test
    // itself from overflowing int.
    if (m_capacity > 0x7FFFFFFF / static_cast<int>(sizeof(XObject *)) - m_step)
        throw XException(m_items ? XException::kReallocFailedText : XException::kAllocFailedText, 0);
    Resize(m_capacity + m_step);
}

XObject *XVector::GetAt(int index) const {
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_items[index];
}

XObject **XVector::GetArray(int &count) const {
    count = m_count;
    return m_items;
}

XObject *XVector::Append(XObject *item) { return InsertAt(m_count, item); }

XObject *XVector::InsertAt(int index, XObject *item) {
    // Growing comes first: the shift below needs a free slot, and a throw here leaves the items
    // untouched.
    if (m_count == m_capacity)
        Grow();
    if (index < 0)
        index = 0;
    if (index > m_count)
        index = m_count;
    std::memmove(m_items + index + 1, m_items + index,
                 sizeof(XObject *) * static_cast<size_t>(m_count - index));
    m_items[index] = item;
    ++m_count;
    return item;
}

XObject *XVector::Add(XObject *item) {
    if (!IsSorted())
        return Append(item);
    int p = 0;
    // The search may hit any of several equal items: adding 3 to 1,3,3,3,5 hits index 2, and the
    // walk moves on to 4.
    if (Find(item, &p)) {
        while (p < m_count && Compare(item, m_items[p]) == 0)
            ++p;
    } else {
        // A miss leaves p on the last probe, which may order before the item: adding 35 to
        // 10,20,30 ends at 2 and steps to 3.
        while (p < m_count && Compare(item, m_items[p]) >= 0)
            ++p;
        while (p > 0 && Compare(item, m_items[p - 1]) < 0)
            --p;
    }
    return InsertAt(p, item);
}

void XVector::RemoveAt(int index) {
    if (index < 0 || index >= m_count)
        return;
    std::memmove(m_items + index, m_items + index + 1,
                 sizeof(XObject *) * static_cast<size_t>(m_count - index - 1));
    --m_count;
    // With step 4 and capacity 8, removing the fifth item leaves 4 and halves the block; reaching
    // 0 at capacity 4 frees it.
    if (m_count == m_capacity - m_step) {
        // Shrinking never loses items, so a failed resize just keeps the larger block.
        try {
            Resize(m_capacity - m_step);
        } catch (const XException &) {
        }
    }
}

bool XVector::IndexOf(const XObject *item, int &index) const {
    if (IsSorted()) {
        int probe = 0;
        bool found = Find(item, &probe) != nullptr;
        index = probe;
        return found;
    }
    for (int i = 0; i < m_count; ++i) {
        if (m_items[i] == item) {
            index = i;
            return true;
        }
    }
    index = m_count;
    return false;
}

// A sorted vector drops whichever equal item the search hits, possibly a different object from the
// argument; it is not deleted.
bool XVector::Remove(const XObject *item) {
    int index = 0;
    if (!IndexOf(item, index))
        return false;
    RemoveAt(index);
    return true;
}

XObject *XVector::Find(const XObject *item, int *probe) const {
    // IndexOf calls Find only when sorted and Find calls IndexOf only when unsorted, so the two
    // never recurse endlessly.
    if (!IsSorted()) {
        int index = 0;
        bool found = IndexOf(item, index);
        if (probe)
            *probe = index;
        return found ? m_items[index] : nullptr;
    }
    int middle = 0;
    XObject *result = nullptr;
    int low = 0, high = m_count - 1;
    while (low <= high) {
        middle = low + (high - low) / 2;
        int r = Compare(item, m_items[middle]);
        if (r == 0) {
            result = m_items[middle];
            break;
        }
        if (r > 0) {
            low = middle + 1;
        } else {
            if (middle == 0)
                break;
            high = middle - 1;
        }
    }
    if (probe)
        *probe = middle;
    return result;
}

// A returned pointer other than item means item was not stored and is still the caller's to
// release.
XObject *XVector::AddUnique(XObject *item) {
    if (XObject *present = Find(item))
        return present;
    return Add(item);
}

XVectorIterator::XVectorIterator(const XVector &vector)
    : m_vector(vector), m_count(vector.m_count), m_items(vector.m_items), m_next(0) {}

// A stored null item also returns null, so a loop that runs until null stops there.
XObject *XVectorIterator::Next() {
    if (m_next >= m_count)
        return nullptr;
    return m_items[m_next++];
}
