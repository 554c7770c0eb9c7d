#include "support/model/ManualMainQueue.hpp"

#include "support/Waiting.hpp"

#include <algorithm>

namespace TestSupport {

void ManualMainQueue::post(std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(work));
    posted_.notify_all();
}

bool ManualMainQueue::runOne(double seconds)
{
    std::function<void()> job;
    {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_until(lock, deadlineIn(seconds), [&] { return !jobs_.empty(); })) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    job();
    job = nullptr; // what the job held goes before the check, as it would after a real turn
    if (afterEachTurn_) afterEachTurn_();
    return true;
}

std::size_t ManualMainQueue::drain()
{
    std::size_t ran = 0;
    while (runOne(0)) ++ran;
    return ran;
}

bool ManualMainQueue::drainUntil(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = deadlineIn(seconds);
    while (!condition()) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        // The condition may also turn on work of other threads that posts nothing: look again soon.
        runOne(std::min(left, 0.02));
    }
    return true;
}

std::size_t ManualMainQueue::pending() const
{
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

} // namespace TestSupport
