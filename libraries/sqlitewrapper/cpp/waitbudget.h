// The time that connections may spend, all together, waiting for a database that another program
// keeps locked. SQLite's own busy timeout gives every statement the whole timeout anew, so a program
// that holds the file in turns (writing, then reading) keeps a caller waiting one timeout per
// statement; a budget shared by the caller's connections bounds all of those waits together.
#pragma once

#include <atomic>
#include <functional>

namespace sqlite {

class WaitBudget {
public:
    // A monotonic time in milliseconds, and a sleep of that many milliseconds. The steady clock and a
    // real sleep unless a test gives others.
    using Clock = std::function<long long()>;
    using Sleep = std::function<void(int)>;

    explicit WaitBudget(int milliseconds);
    WaitBudget(int milliseconds, Clock clock, Sleep sleep);
    WaitBudget(const WaitBudget &) = delete;
    WaitBudget &operator=(const WaitBudget &) = delete;

    // Starts again with that many milliseconds to spend.
    void Restart(int milliseconds);
    // What remains, in milliseconds (0 once spent, also when the last sleep overran).
    int Remaining() const { return static_cast<int>(remaining_.load() > 0 ? remaining_.load() : 0); }

    // One wait of a busy handler, the attempt-th for the same lock (from 0): sleeps a short step, at
    // most what remains, and takes the time it slept from the budget. False, without sleeping, when
    // nothing remains: the caller then gives up the lock.
    bool Wait(int attempt);

private:
    std::atomic<long long> remaining_;
    Clock clock_;
    Sleep sleep_;
};

} // namespace sqlite
