// The read-ahead queue: items come out whole and in order across batches, a failure comes out in the
// place of the item that failed, and a pause (or the end of the queue's life) stops the reading
// thread without losing or repeating an item, also while that thread waits for room.
#include "platform/ado/prefetchqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ado::PrefetchQueue;

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Counts 0, 1, 2 ... up to (not including) end; throws at failAt when that is below end.
struct Counter {
    int next = 0;
    int end = 0;
    int failAt = -1;
    std::atomic<int> produced{0};
    bool operator()(std::string &item) {
        if (next == failAt)
            throw Failure("failed at " + std::to_string(next));
        if (next >= end)
            return false;
        item = "item " + std::to_string(next++);
        ++produced;
        return true;
    }
};

std::vector<std::string> Expected(int from, int to) {
    std::vector<std::string> items;
    for (int i = from; i < to; ++i)
        items.push_back("item " + std::to_string(i));
    return items;
}

} // namespace

TEST(PrefetchQueue, HandsOutEveryItemInOrderAcrossBatchSizes) {
    struct Case {
        int items;
        std::size_t batchSize, batches;
    };
    for (const Case &c : {Case{0, 4, 2}, Case{1, 4, 2}, Case{7, 7, 1}, Case{1000, 7, 2}, Case{1000, 1, 1},
                          Case{5000, 256, 4}}) {
        Counter counter;
        counter.end = c.items;
        PrefetchQueue<std::string> queue([&](std::string &item) { return counter(item); }, c.batchSize,
                                         c.batches);
        std::vector<std::string> got;
        std::string item;
        while (queue.Next(item))
            got.push_back(item);
        EXPECT_EQ(got, Expected(0, c.items)) << c.items << " items in batches of " << c.batchSize;
        EXPECT_FALSE(queue.Next(item)) << "the end stays the end";
    }
}

TEST(PrefetchQueue, AFailureComesOutAfterTheItemsBeforeItAndEndsTheQueue) {
    for (const int failAt : {0, 1, 9, 10, 11, 500}) {
        Counter counter;
        counter.end = 1000;
        counter.failAt = failAt;
        PrefetchQueue<std::string> queue([&](std::string &item) { return counter(item); }, 10, 2);
        std::vector<std::string> got;
        std::string item;
        try {
            while (queue.Next(item))
                got.push_back(item);
            ADD_FAILURE() << "no failure at " << failAt;
        } catch (const Failure &e) {
            EXPECT_EQ(std::string(e.what()), "failed at " + std::to_string(failAt));
        }
        EXPECT_EQ(got, Expected(0, failAt));
        EXPECT_FALSE(queue.Next(item)) << "nothing is produced after a failure";
        EXPECT_EQ(counter.produced.load(), failAt);
    }
}

// The failure changes hands from the reading thread to the caller, who throws it and lets it go at
// once: many short queues, each failing at once or after a batch, so that the reading thread is still
// ending while the caller is done with the failure (ThreadSanitizer watches the hand-over).
TEST(PrefetchQueue, AFailureIsHandedOverWholeWhileTheReadingThreadEnds) {
    for (int round = 0; round < 300; ++round) {
        const int failAt = round % 2 ? 0 : 3;
        Counter counter;
        counter.end = 100;
        counter.failAt = failAt;
        PrefetchQueue<std::string> queue([&](std::string &item) { return counter(item); }, 3, 1);
        std::string item;
        int items = 0;
        try {
            while (queue.Next(item))
                ++items;
            ADD_FAILURE() << "no failure in round " << round;
        } catch (const Failure &e) {
            ASSERT_EQ(std::string(e.what()), "failed at " + std::to_string(failAt));
        }
        ASSERT_EQ(items, failAt);
    }
}

TEST(PrefetchQueue, PausedReadingKeepsItsItemsAndGoesOnWhereItStopped) {
    Counter counter;
    counter.end = 2000;
    // Set between a pause and the next call of Next; any call of the producer meanwhile is counted.
    std::atomic<bool> paused{false};
    std::atomic<int> callsWhilePaused{0};
    PrefetchQueue<std::string> queue(
        [&](std::string &item) {
            if (paused.load())
                ++callsWhilePaused;
            return counter(item);
        },
        16, 3);
    std::vector<std::string> got;
    std::string item;
    for (int round = 0; queue.Next(item); ++round) {
        got.push_back(item);
        if (round % 37 == 0) {
            queue.Pause();
            // Paused, the producer is not called: the caller may use what it uses.
            paused = true;
            const int produced = counter.produced.load();
            for (int i = 0; i < 1000; ++i)
                std::this_thread::yield();
            EXPECT_EQ(counter.produced.load(), produced);
            paused = false;
        }
    }
    EXPECT_EQ(got, Expected(0, 2000));
    EXPECT_EQ(callsWhilePaused.load(), 0);
}

TEST(PrefetchQueue, EndsItsThreadWhileThatWaitsForRoomOrWasNeverStarted) {
    Counter counter;
    counter.end = 1000000;
    {
        PrefetchQueue<std::string> queue([&](std::string &item) { return counter(item); }, 8, 2);
        std::string item;
        ASSERT_TRUE(queue.Next(item));
        EXPECT_EQ(item, "item 0");
    } // the thread waits for room: the end of the queue stops it
    EXPECT_LE(counter.produced.load(), 8 * 3) << "the queue is bounded";
    PrefetchQueue<std::string> unused([&](std::string &item) { return counter(item); });
}
