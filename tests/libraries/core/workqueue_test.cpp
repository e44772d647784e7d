// The work queue: every item is worked off once and in the order added across batches, a failure
// drops the items after it and comes out on the caller's side exactly once, and the queue can be
// finished and used again.
#include "libraries/core/workqueue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

TEST(WorkQueue, WorksOffEveryItemInOrderAcrossBatchSizes) {
    struct Case {
        int items;
        std::size_t batchSize, batches;
    };
    for (const Case &c : {Case{0, 4, 2}, Case{1, 4, 2}, Case{7, 7, 1}, Case{1000, 7, 2}, Case{1000, 1, 1},
                          Case{5000, 512, 8}}) {
        std::vector<int> done; // touched by the queue's thread only until Finish returns
        WorkQueue<int> queue([&](int &item) { done.push_back(item); }, c.batchSize, c.batches);
        for (int i = 0; i < c.items; ++i)
            queue.Add(i);
        queue.Finish();
        ASSERT_EQ(done.size(), static_cast<size_t>(c.items)) << "batches of " << c.batchSize;
        for (int i = 0; i < c.items; ++i)
            ASSERT_EQ(done[static_cast<size_t>(i)], i);
    }
}

TEST(WorkQueue, AFailureDropsTheItemsAfterItAndIsThrownOnce) {
    for (const int failAt : {0, 1, 6, 7, 8, 500, 999}) {
        std::vector<int> done;
        WorkQueue<int> queue(
            [&](int &item) {
                if (item == failAt)
                    throw Refused("refused " + std::to_string(item));
                done.push_back(item);
            },
            7, 2);
        int thrown = 0;
        std::string message;
        for (int i = 0; i < 1000; ++i) {
            try {
                queue.Add(i);
            } catch (const Refused &e) {
                ++thrown;
                message = e.what();
                break;
            }
        }
        try {
            queue.Finish();
        } catch (const Refused &e) {
            ++thrown;
            message = e.what();
        }
        EXPECT_EQ(thrown, 1) << failAt;
        EXPECT_EQ(message, "refused " + std::to_string(failAt));
        std::vector<int> expected;
        for (int i = 0; i < failAt; ++i)
            expected.push_back(i);
        EXPECT_EQ(done, expected) << "the items before the failure, and none after";
        EXPECT_NO_THROW(queue.Finish()) << "the failure was thrown already";
    }
}

// The failure changes hands from the queue's thread to the caller, who throws it and lets it go at
// once: many short queues, so that the hand-over meets the thread's end (ThreadSanitizer watches it).
TEST(WorkQueue, AFailureIsHandedOverWholeWhileTheThreadEnds) {
    for (int round = 0; round < 300; ++round) {
        const int failAt = round % 3;
        WorkQueue<int> queue(
            [&](int &item) {
                if (item == failAt)
                    throw Refused("refused " + std::to_string(item));
            },
            1, 1);
        std::string message;
        try {
            for (int i = 0; i < 10; ++i)
                queue.Add(i);
            queue.Finish();
        } catch (const Refused &e) {
            message = e.what();
        }
        ASSERT_EQ(message, "refused " + std::to_string(failAt)) << round;
    }
}

TEST(WorkQueue, FinishedQueueTakesItemsAgainAndItsEndWaitsForThem) {
    std::vector<std::string> done;
    {
        WorkQueue<std::string> queue([&](std::string &item) { done.push_back(item); }, 3, 1);
        queue.Add("a");
        queue.Finish();
        EXPECT_EQ(done, (std::vector<std::string>{"a"}));
        for (const char *item : {"b", "c", "d", "e"})
            queue.Add(item);
    } // the end of the queue works off what was added
    EXPECT_EQ(done, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}
