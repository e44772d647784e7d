// Growable array of object pointers, grown and shrunk in whole steps chosen by its owner; with a
// compare function it keeps its items sorted and finds them by binary search. The vector owns its
// storage, not its items: only DeleteAll deletes them.
#pragma once

#include "xobject.h"

// Compare function of two items: negative, 0 or positive as the first orders before, with or after
// the second.
using XCompareFunction = int (*)(const XObject *, const XObject *);

class XVector {
public:
    // step 0 is taken as 1. Without a compare function the vector is unsorted.
    explicit XVector(int step = 1);
    XVector(int step, XCompareFunction compare);
    // A compare function over a class derived from XObject, e.g. CompareXStrings.
    template <class T> XVector(int step, int (*compare)(const T *, const T *));

    XVector(const XVector &) = delete;
    XVector &operator=(const XVector &) = delete;
    // Frees the storage, not the items.
    virtual ~XVector();

    // Deletes the items from the first on, stopping at the first null item, then frees the storage.
    void DeleteAll();
    // Frees the storage without deleting the items.
    void Clear();
    // Adds one step of slots.
    void Grow();

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    int GetStep() const { return m_step; }
    bool IsSorted() const { return m_trampoline != nullptr; }

    // The item at index, or null outside 0..count-1.
    XObject *GetAt(int index) const;
    template <class T> T *GetAtAs(int index) const { return static_cast<T *>(GetAt(index)); }
    // The item array (null when there is no storage); count receives the number of items.
    XObject **GetArray(int &count) const;

    // Puts the item last; returns it.
    XObject *Append(XObject *item);
    // Sorted: inserts in order, after every item that compares equal; unsorted: Append.
    XObject *Add(XObject *item);
    // Inserts before index (negative counts as 0); at or beyond the count it appends.
    XObject *InsertAt(int index, XObject *item);
    // Removes the item at index (nothing outside 0..count-1), moving the later items down; the
    // storage shrinks by one step when count reaches capacity - step.
    void RemoveAt(int index);
    // Sorted: Find by compare (index is the last probed position); unsorted: the position of this
    // very pointer, or false with index = count.
    bool IndexOf(const XObject *item, int &index) const;
    // IndexOf, then RemoveAt of that position when found; returns whether an item was removed.
    bool Remove(const XObject *item);
    // Sorted: binary search, the equal item or null, the last probed position through probe.
    // Unsorted: the very pointer when present, else null (probe: its position, else the count).
    XObject *Find(const XObject *item, int *probe = nullptr) const;
    // The present equal item when Find finds one (item is then not added); else Add(item).
    XObject *AddUnique(XObject *item);

private:
    using ErasedFunction = void (*)();
    using Trampoline = int (*)(ErasedFunction, const XObject *, const XObject *);
    template <class T> static int CallTyped(ErasedFunction f, const XObject *a, const XObject *b) {
        return reinterpret_cast<int (*)(const T *, const T *)>(f)(static_cast<const T *>(a),
                                                                  static_cast<const T *>(b));
    }
    static int CallPlain(ErasedFunction f, const XObject *a, const XObject *b);
    int Compare(const XObject *a, const XObject *b) const { return m_trampoline(m_compare, a, b); }
    void Resize(int capacity);

    XObject **m_items = nullptr;
    int m_step;
    int m_capacity = 0;
    int m_count = 0;
    ErasedFunction m_compare = nullptr;
    Trampoline m_trampoline = nullptr;

    friend class XVectorIterator;
};

template <class T> XVector::XVector(int step, int (*compare)(const T *, const T *)) : XVector(step) {
    if (compare) {
        m_compare = reinterpret_cast<ErasedFunction>(compare);
        m_trampoline = &XVector::CallTyped<T>;
    }
}

// Walks a vector from the first item to the last. It sees the count and item array of the moment it
// was created, so the vector must not change while it is walked.
class XVectorIterator {
public:
    explicit XVectorIterator(const XVector &vector);
    // The next item, or null after the last.
    XObject *Next();
    template <class T> T *NextAs() { return static_cast<T *>(Next()); }

private:
    // Kept to name the vector walked; the walk itself reads only the count and items taken at the start.
    [[maybe_unused]] const XVector &m_vector;
    int m_count;
    XObject **m_items;
    int m_next;
};
