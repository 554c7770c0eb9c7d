/*
 * Passes one yes between threads through a mutex-guarded flag that a coroutine polls and that
 * never goes back to false.
 */
#include "connections/Confirmation.hpp"

#include "platform/io/Task.hpp"

namespace Pairing {

namespace {
constexpr double pollSeconds = 0.1;
}

void Confirmation::confirm()
{
    std::lock_guard guard(lock_);
    value_ = true;
}

bool Confirmation::isConfirmed() const
{
    std::lock_guard guard(lock_);
    return value_;
}

boost::asio::awaitable<void> Confirmation::wait() const
{
    // Tested before the first sleep, so an earlier confirm() costs no pause.
    while (!isConfirmed()) {
        auto pause = Platform::sleepFor(pollSeconds);
        co_await std::move(pause);
    }
}

} // namespace Pairing
