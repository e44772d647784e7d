// Hands items to a thread of its own that works them off in the order added, so that the caller goes
// on producing the next items meanwhile (records read from a source while the ones before are stored).
// Items travel in batches through a bounded queue: memory stays flat however many items come.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

template <class Item> class WorkQueue {
public:
    // Works off one item on the queue's thread. What it throws ends the work: the items after it are
    // dropped, and Add or Finish throws it again on the caller's thread.
    using Work = std::function<void(Item &)>;

    explicit WorkQueue(Work work, std::size_t batchSize = 512, std::size_t batches = 8)
        : m_work(std::move(work)), m_batchSize(batchSize ? batchSize : 1), m_batches(batches ? batches : 1) {
        m_adding.reserve(m_batchSize);
    }
    // Waits for the items added; a failure no caller has seen is dropped, as a destructor must not throw.
    ~WorkQueue() {
        try {
            Finish();
        } catch (...) {
        }
    }
    WorkQueue(const WorkQueue &) = delete;
    WorkQueue &operator=(const WorkQueue &) = delete;

    // Queues an item. Throws the failure of an item added before, once the thread has stopped.
    void Add(Item item) {
        if (m_failed.load(std::memory_order_relaxed))
            Finish();
        m_adding.push_back(std::move(item));
        if (m_adding.size() >= m_batchSize)
            HandOver();
    }

    // Returns when every item added is worked off and the thread has ended; throws the failure of an
    // item, once. Add may be called again afterwards.
    void Finish() {
        if (!m_adding.empty())
            HandOver();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        m_closing = false;
        m_adding.clear();
        m_failed = false;
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

private:
    void HandOver() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_changed.wait(lock, [this] { return m_queued.size() < m_batches || m_failure; });
        if (!m_failure)
            m_queued.push_back(std::move(m_adding));
        m_adding = std::vector<Item>();
        m_adding.reserve(m_batchSize);
        lock.unlock();
        m_changed.notify_all();
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_queued.empty() || m_closing; });
            if (m_queued.empty())
                return; // closing, and nothing left
            std::vector<Item> batch = std::move(m_queued.front());
            m_queued.pop_front();
            lock.unlock();
            m_changed.notify_all();
            std::exception_ptr failure;
            try {
                for (Item &item : batch)
                    m_work(item);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure) {
                // Handed over whole under the lock, so that no reference stays with this thread.
                m_failure = std::move(failure);
                m_queued.clear();
                m_failed = true;
                m_changed.notify_all();
                return;
            }
        }
    }

    const Work m_work;
    const std::size_t m_batchSize;
    const std::size_t m_batches;

    std::vector<Item> m_adding; // the caller's side: the batch being filled

    std::mutex m_mutex;
    std::condition_variable m_changed; // a batch queued or taken, a failure, or the end asked for
    std::deque<std::vector<Item>> m_queued;
    bool m_closing = false;
    std::exception_ptr m_failure;
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};
