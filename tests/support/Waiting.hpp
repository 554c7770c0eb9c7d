#pragma once

// Waiting for conditions with deadlines, never with sleeps.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace TestSupport {

using Clock = std::chrono::steady_clock;

inline Clock::time_point deadlineIn(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Values handed over from callbacks on other threads, taken in order with a deadline.
template <typename T>
class Mailbox {
public:
    // Notifies under the lock: a taker may destroy the mailbox as soon as it has its value.
    void push(T value)
    {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }

    std::optional<T> pop(double seconds = 5.0)
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadlineIn(seconds), [&] { return !values_.empty(); })) return std::nullopt;
        T value = std::move(values_.front());
        values_.pop_front();
        return value;
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        values_.clear();
    }

    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

    // A callback that posts its argument here.
    auto sink()
    {
        return [this](T value) { push(std::move(value)); };
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> values_;
};

// Polls `condition` until it holds or `seconds` pass, for states only observable from outside
// (descriptors of the process, for example).
bool eventually(const std::function<bool()>& condition, double seconds = 5.0);

} // namespace TestSupport
