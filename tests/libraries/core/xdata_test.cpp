// The byte buffer: whole-block capacities, copies and the resize rule.
#include <gtest/gtest.h>

#include <cstring>

#include "libraries/core/xdata.h"

namespace {

TEST(XData, ResizeRecomputesTheCapacityOnlyWhenItMust) {
    // Every case starts from length 120 in blocks of 50, so 150 bytes are held. 101 bytes still
    // need three blocks and 150 stays; 100 needs only two, so the buffer shrinks to 100; 160 grows
    // it to 200. Zero and negative lengths hold nothing.
    struct Case {
        int length;
        int capacity;
    } cases[] = {{101, 150}, {100, 100}, {40, 50}, {160, 200}, {150, 150}, {0, 0}, {-5, 0}};
    for (const Case &c : cases) {
        XData data(50);
        data.Resize(120);
        ASSERT_EQ(data.GetCapacity(), 150);
        std::memset(data.GetData(), 'q', 120);
        data.Resize(c.length);
        EXPECT_EQ(data.GetCapacity(), c.capacity) << c.length;
        EXPECT_EQ(data.GetLength(), c.length < 0 ? 0 : c.length);
        // For -5 this is negative too, so neither loop below runs.
        const int kept = c.length < 120 ? c.length : 120;
        for (int i = 0; i < kept; ++i)
            ASSERT_EQ(data.GetData()[i], 'q') << c.length;
        for (int i = kept; i < c.length; ++i)
            ASSERT_EQ(data.GetData()[i], 0) << c.length; // grown bytes start zeroed
    }
}

TEST(XData, AllocCopiesAndAssignment) {
    XData data(50);
    data.Alloc(1);
    EXPECT_EQ(data.GetCapacity(), 50);
    data.Alloc(0);
    EXPECT_EQ(data.GetData(), nullptr);
    EXPECT_EQ(data.GetCapacity(), 0);

    // Six bytes in blocks of 4 take two blocks, hence capacity 8.
    const XData source("abcdef", 6, 4);
    EXPECT_EQ(source.GetCapacity(), 8);
    XData copy(source);
    EXPECT_EQ(std::memcmp(copy.GetData(), "abcdef", 6), 0);
    EXPECT_NE(copy.GetData(), source.GetData());
    EXPECT_EQ(copy.GetBlock(), 4);

    XData target(50);
    target = source;
    EXPECT_EQ(target.GetLength(), 6);
    EXPECT_EQ(target.GetCapacity(), 8);
    // Self-assignment must not release the bytes before copying them.
    target = target;
    EXPECT_EQ(std::memcmp(target.GetData(), "abcdef", 6), 0);
    target = XData(10);
    EXPECT_EQ(target.GetLength(), 0);
    EXPECT_EQ(target.GetData(), nullptr);

    // With a block size of 0 there is nothing to round to, so the capacity equals the length.
    XData zeroBlock(0);
    zeroBlock.Resize(3);
    EXPECT_EQ(zeroBlock.GetCapacity(), 3);
    zeroBlock.Free();
    EXPECT_EQ(zeroBlock.GetLength(), 0);
}

} // namespace
