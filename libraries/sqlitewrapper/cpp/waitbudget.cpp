// sqlite::WaitBudget: the steps of a busy wait and their account.
#include "waitbudget.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace sqlite {

namespace {

// The steps SQLite's own busy timeout sleeps, in milliseconds: short at first, so that a lock held
// for a moment costs little, then 100 ms each.
const int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
const int kStepCount = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);

long long SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

WaitBudget::WaitBudget(int milliseconds) : WaitBudget(milliseconds, SteadyMilliseconds, SleepMilliseconds) {}

WaitBudget::WaitBudget(int milliseconds, Clock clock, Sleep sleep)
    : remaining_(std::max(milliseconds, 0)), clock_(std::move(clock)), sleep_(std::move(sleep)) {}

void WaitBudget::Restart(int milliseconds) { remaining_ = std::max(milliseconds, 0); }

bool WaitBudget::Wait(int attempt) {
    const long long remaining = remaining_.load();
    if (remaining <= 0)
        return false;
    const int step = kSteps[std::min(std::max(attempt, 0), kStepCount - 1)];
    const int planned = static_cast<int>(std::min<long long>(step, remaining));
    const long long before = clock_();
    sleep_(planned);
    // A sleep that overran costs what it took; one the clock did not see costs what was asked.
    const long long slept = std::max<long long>(clock_() - before, planned);
    remaining_ -= slept;
    return true;
}

} // namespace sqlite
