/*
 * Turns Asio's aborted-operation error into the one Cancelled error that tasks end with, and
 * builds a timed wait on that.
 */
#include "platform/io/Task.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <chrono>

namespace asio = boost::asio;

namespace Platform {

// The pointer must not be null, since rethrowing a null exception_ptr is undefined; sleepFor tests
// it first.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (const boost::system::system_error& failure) {
        return failure.code() == asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

asio::awaitable<void> sleepFor(double seconds)
{
    const auto delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(seconds, 0.0)));
    std::exception_ptr failure;
    try {
        asio::steady_timer timer(co_await asio::this_coro::executor, delay);
        co_await timer.async_wait(asio::use_awaitable);
    } catch (...) {
        failure = std::current_exception();
    }
    // An aborted timer wait arrives as a system_error and leaves as Cancelled; other failures keep
    // their own type.
    if (failure && isCancellation(failure)) throw Cancelled();
    if (failure) std::rethrow_exception(failure);
}

} // namespace Platform
