/*
 * Polls a condition about every millisecond until a deadline. The condition is tested first, so it
 * runs once even with zero seconds.
 */
#include "support/Waiting.hpp"

#include <thread>

namespace TestSupport {

bool eventually(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = deadlineIn(seconds);
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace TestSupport
