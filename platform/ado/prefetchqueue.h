// Reads the items of a sequence ahead on a thread of its own, so that producing the next items (a
// driver stepping through a result) overlaps with the caller's work on the items before. Items are
// handed over in batches through a bounded queue: memory stays flat however long the sequence is.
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

namespace ado {

template <class Item> class PrefetchQueue {
public:
    // Produces the next item; false at the end of the sequence. What it throws is thrown again by
    // Next in the place of the item that failed; nothing is produced after that.
    using Produce = std::function<bool(Item &)>;

    explicit PrefetchQueue(Produce produce, std::size_t batchSize = 256, std::size_t batches = 4)
        : m_produce(std::move(produce)), m_batchSize(batchSize ? batchSize : 1),
          m_batches(batches ? batches : 1) {}
    ~PrefetchQueue() { Pause(); }
    PrefetchQueue(const PrefetchQueue &) = delete;
    PrefetchQueue &operator=(const PrefetchQueue &) = delete;

    // The next item in the order produced; false at the end. The reading thread starts on the first
    // call, and again after Pause.
    bool Next(Item &item) {
        if (m_position < m_current.size()) {
            item = std::move(m_current[m_position++]);
            return true;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (!m_filled.empty()) {
                m_current = std::move(m_filled.front());
                m_filled.pop_front();
                m_position = 0;
                m_room.notify_one();
                item = std::move(m_current[m_position++]);
                return true;
            }
            if (m_failure) {
                std::exception_ptr failure = std::exchange(m_failure, nullptr);
                m_ended = true;
                std::rethrow_exception(failure);
            }
            if (m_ended)
                return false;
            if (!m_thread.joinable()) {
                m_stop = false;
                m_thread = std::thread([this] { Run(); });
            }
            m_ready.wait(lock);
        }
    }

    // Stops the reading thread and waits for it; the items it has read stay queued, and the next call
    // of Next that needs more starts it again. Afterwards nothing but the caller uses the producer's
    // resources (for a driver: its statement and connection).
    void Pause() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_thread.joinable())
                return;
            m_stop = true;
        }
        m_room.notify_all();
        m_thread.join();
    }

private:
    void Run() {
        for (;;) {
            std::vector<Item> batch;
            batch.reserve(m_batchSize);
            bool end = false;
            std::exception_ptr failure;
            try {
                while (batch.size() < m_batchSize && !m_stop.load(std::memory_order_relaxed)) {
                    Item item;
                    if (!m_produce(item)) {
                        end = true;
                        break;
                    }
                    batch.push_back(std::move(item));
                }
            } catch (...) {
                failure = std::current_exception();
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!batch.empty())
                m_filled.push_back(std::move(batch));
            const bool failed = static_cast<bool>(failure);
            // The failure changes hands under the lock: the caller may take it, throw it and free it
            // the moment the lock is free, so this thread must hold no reference of its own by then.
            if (failed)
                m_failure = std::move(failure);
            else if (end)
                m_ended = true;
            m_ready.notify_one();
            if (failed || end)
                return;
            m_room.wait(lock, [this] { return m_stop.load() || m_filled.size() < m_batches; });
            if (m_stop.load())
                return;
        }
    }

    const Produce m_produce;
    const std::size_t m_batchSize;
    const std::size_t m_batches;

    // The caller's side: the batch being handed out.
    std::vector<Item> m_current;
    std::size_t m_position = 0;

    std::mutex m_mutex;
    std::condition_variable m_ready;        // a batch, the end or a failure is there
    std::condition_variable m_room;         // the queue has room, or the thread is to stop
    std::deque<std::vector<Item>> m_filled; // never an empty batch
    bool m_ended = false;
    std::exception_ptr m_failure;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace ado
