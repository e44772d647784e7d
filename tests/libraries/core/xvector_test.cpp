// XVector: growth and shrinking in steps, sorted insertion after equal items, binary search with its
// probe position, ownership (only DeleteAll deletes) and the iterator.
#include "libraries/core/xvector.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "libraries/core/xexception.h"
#include "libraries/core/xstring.h"

namespace {

// An item that counts its deletions and carries a sort key and a tag telling equal items apart.
struct Item : XObject {
    // Not explicit, so that a plain int can initialise an Item in an array. The counter is
    // borrowed and must outlive the item; null means deletions are not counted.
    Item(int k, int t = 0, int *d = nullptr) : key(k), tag(t), deleted(d) {}
    ~Item() override {
        if (deleted)
            ++*deleted;
    }
    int key;
    int tag;
    int *deleted;
};

// Looks at the key alone, so items differing only in their tag are equal. The subtraction cannot
// overflow with the small keys used here.
int CompareItems(const Item *a, const Item *b) { return a->key - b->key; }

// Joins the texts in vector order. The walk ends at the first null pointer, and the vector must
// hold nothing but XString items.
std::string Texts(const XVector &v) {
    std::string out;
    XVectorIterator it(v);
    while (XString *s = it.NextAs<XString>())
        out += std::string(s->GetText()) + ",";
    return out;
}

} // namespace

// A step of zero would add no room when growing, so it is raised to one and the capacity then
// follows the count.
TEST(XVector, StepZeroActsAsOne) {
    XVector v(0);
    EXPECT_EQ(v.GetStep(), 1);
    Item a(1), b(2);
    v.Append(&a);
    EXPECT_EQ(v.GetCapacity(), 1);
    v.Append(&b);
    EXPECT_EQ(v.GetCapacity(), 2);
}

// Capacity is the count rounded up to a multiple of the step: 9 items with step 4 need 12.
// Removing gives storage back as soon as a whole step is free, so 5 items still hold 8 places and
// 4 items hold 4. With no items there is no array at all.
TEST(XVector, GrowsAndShrinksInWholeSteps) {
    XVector v(4);
    int count = 0;
    XObject **array = v.GetArray(count);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(v.GetCapacity(), 0);
    Item items[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (Item &i : items)
        v.Append(&i);
    EXPECT_EQ(v.GetCount(), 9);
    EXPECT_EQ(v.GetCapacity(), 12);
    struct Case {
        int countAfter;
        int capacity;
    } cases[] = {{8, 8}, {7, 8}, {5, 8}, {4, 4}, {1, 4}, {0, 0}};
    // The rows must run from high to low counts, since each one goes on removing from what the row
    // before left.
    for (const Case &c : cases) {
        while (v.GetCount() > c.countAfter)
            v.RemoveAt(v.GetCount() - 1);
        EXPECT_EQ(v.GetCapacity(), c.capacity) << "count " << c.countAfter;
    }
    EXPECT_EQ(v.GetArray(count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(XVector, InsertAtAndRemoveAtMoveTheOthers) {
    XVector v(2);
    XString a("a"), b("b"), c("c"), d("d");
    v.Append(&b);
    v.InsertAt(0, &a);
    // An index past the end appends: "d" lands at 2, and the next insertion at 2 pushes it to 3.
    v.InsertAt(99, &d);
    v.InsertAt(2, &c);
    EXPECT_EQ(Texts(v), "a,b,c,d,");
    v.RemoveAt(1);
    EXPECT_EQ(Texts(v), "a,c,d,");
    v.RemoveAt(5); // outside: nothing
    v.RemoveAt(-1);
    EXPECT_EQ(Texts(v), "a,c,d,");
    EXPECT_EQ(v.GetAt(0), &a);
    EXPECT_EQ(v.GetAt(3), nullptr);
    EXPECT_EQ(v.GetAt(-1), nullptr);
}

TEST(XVector, SortedAddPutsEqualItemsAfterTheFirst) {
    XVector v(3, CompareXStrings);
    XString b1("B"), a("A"), b2("B"), c("C");
    for (XString *s : {&b1, &a, &b2, &c})
        v.Add(s);
    EXPECT_EQ(Texts(v), "A,B,B,C,");
    // The texts are equal, so only the addresses show which "B" was added first.
    EXPECT_EQ(v.GetAt(1), &b1);
    EXPECT_EQ(v.GetAt(2), &b2);
}

TEST(XVector, SortedAddKeepsOrderForManyKeys) {
    XVector v(5, CompareItems);
    std::vector<Item> items;
    int keys[] = {5, 3, 9, 1, 3, 7, 5, 0, 9, 2, 8, 3, 6, 4, 1};
    items.reserve(std::size(keys));
    // The tag is the position in the adding order; key 3, for example, gets the tags 1, 4 and 11.
    for (int i = 0; i < static_cast<int>(std::size(keys)); ++i)
        items.emplace_back(keys[i], i);
    // The vector keeps pointers into this array, so it must be complete before the first Add and
    // must not grow afterwards.
    for (Item &i : items)
        v.Add(&i);
    ASSERT_EQ(v.GetCount(), static_cast<int>(items.size()));
    for (int i = 1; i < v.GetCount(); ++i) {
        Item *prev = v.GetAtAs<Item>(i - 1);
        Item *cur = v.GetAtAs<Item>(i);
        ASSERT_LE(prev->key, cur->key);
        if (prev->key == cur->key) {
            EXPECT_LT(prev->tag, cur->tag) << "equal items keep the order they were added in";
        }
    }
}

// The probe is written on success and on failure alike. On a hit it is the item's index, and in an
// empty vector it is 0.
TEST(XVector, FindAndProbe) {
    XVector v(4, CompareItems);
    Item probeItem(5);
    int probe = 42;
    EXPECT_EQ(v.Find(&probeItem, &probe), nullptr);
    EXPECT_EQ(probe, 0);

    Item i1(1), i3(3), i5(5), i7(7);
    for (Item *i : {&i7, &i1, &i5, &i3})
        v.Add(i);
    EXPECT_EQ(v.Find(&probeItem, &probe), &i5);
    EXPECT_EQ(probe, 2);
    // For a missing key between two items the probe may rest on either neighbour, so only its
    // range is checked: it is a valid index, not necessarily the place to insert.
    Item absent(4);
    EXPECT_EQ(v.Find(&absent, &probe), nullptr);
    EXPECT_GE(probe, 0);
    EXPECT_LT(probe, v.GetCount());
    Item below(0);
    EXPECT_EQ(v.Find(&below, &probe), nullptr);
    EXPECT_EQ(probe, 0);
    int index = -1;
    EXPECT_TRUE(v.IndexOf(&probeItem, index)); // sorted: an equal item counts
    EXPECT_EQ(index, 2);
}

// When an equal item is present the new one is not stored, so a caller must compare the result
// with its own pointer to know whether the vector took it.
TEST(XVector, AddUniqueReturnsThePresentEqualItem) {
    XVector v(2, CompareXStrings);
    XString first("name"), second("name"), other("other");
    EXPECT_EQ(v.AddUnique(&first), &first);
    EXPECT_EQ(v.AddUnique(&second), &first);
    EXPECT_EQ(v.GetCount(), 1);
    EXPECT_EQ(v.AddUnique(&other), &other);
    EXPECT_EQ(v.GetCount(), 2);
}

// Without a compare function items match by address, so an equal text is not found. The index is
// then the count, here 1.
TEST(XVector, UnsortedIndexOfFindsTheVeryPointer) {
    XVector v(2);
    XString a("x"), equal("x");
    v.Append(&a);
    int index = -1;
    EXPECT_FALSE(v.IndexOf(&equal, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(v.Remove(&equal));
    EXPECT_TRUE(v.IndexOf(&a, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(v.Remove(&a));
    EXPECT_EQ(v.GetCount(), 0);
}

TEST(XVector, SortedRemoveTakesTheEqualItemFound) {
    XVector v(2, CompareItems);
    Item a(1), b(2), key(2);
    v.Add(&a);
    v.Add(&b);
    // The key object was never added; it only selects the stored item that compares equal.
    EXPECT_TRUE(v.Remove(&key));
    EXPECT_EQ(v.GetCount(), 1);
    EXPECT_EQ(v.GetAt(0), &a);
}

TEST(XVector, OnlyDeleteAllDeletesItems) {
    int deleted = 0;
    Item *a = new Item(1, 0, &deleted);
    {
        XVector v(2);
        v.Append(a);
        v.Clear();
        EXPECT_EQ(v.GetCount(), 0);
        EXPECT_EQ(deleted, 0);
        v.Append(a);
        v.RemoveAt(0);
        EXPECT_EQ(deleted, 0);
        v.Append(a);
    } // the destructor frees the storage only
    EXPECT_EQ(deleted, 0);
    // The vector never deleted the item, so the test does. That raises the counter, which is why
    // it is reset before the second half.
    delete a;
    deleted = 0;

    XVector v(2);
    Item *items[4] = {new Item(1, 0, &deleted), new Item(2, 0, &deleted), nullptr, new Item(4, 0, &deleted)};
    for (Item *i : items)
        v.Append(i);
    v.DeleteAll(); // stops at the null third item
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(v.GetCount(), 0);
    EXPECT_EQ(v.GetCapacity(), 0);
    // DeleteAll emptied the vector without reaching this item, so only the local array still
    // points to it.
    delete items[3];
    EXPECT_EQ(deleted, 3);
}

TEST(XVector, DeleteAllDeletesStringsThroughTheirVirtualDestructor) {
    XVector v(8, CompareXStrings);
    for (const char *s : {"b", "a", "c"})
        v.Add(new XString(s));
    EXPECT_EQ(Texts(v), "a,b,c,");
    v.DeleteAll(); // checked for leaks under a sanitizer build
    EXPECT_EQ(v.GetCount(), 0);
}

// Null marks the end, and asking again past the end keeps giving null instead of starting over.
TEST(XVector, Iterator) {
    XVector empty(1);
    XVectorIterator none(empty);
    EXPECT_EQ(none.Next(), nullptr);

    XVector v(1);
    Item a(1), b(2);
    v.Append(&a);
    v.Append(&b);
    XVectorIterator it(v);
    EXPECT_EQ(it.Next(), &a);
    EXPECT_EQ(it.Next(), &b);
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.Next(), nullptr);
}
