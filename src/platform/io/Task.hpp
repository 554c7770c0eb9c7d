#pragma once

// Asynchronous tasks: Asio coroutines whose cancellation arrives through the cancellation slot of the
// completion they were spawned with. Coroutines take their parameters by value: a coroutine starts
// later than it is called, and a reference parameter would outlive its argument.

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Platform {

// The one error a cancelled task ends with.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The task was cancelled."; }
};

// True for the errors with which an Asio operation or coroutine reports its task's cancellation.
bool isCancellation(const std::exception_ptr& error);

// Suspends the calling task for `seconds`; throws Cancelled when the task is cancelled meanwhile.
boost::asio::awaitable<void> sleepFor(double seconds);

namespace Detail {
// Callbacks being started on this thread; a completion while one is resumes its task later, never from
// inside the task's own suspension.
inline thread_local int startingCallbacks = 0;

// The event loop behind `executor`, when it is one.
template <typename Executor>
std::optional<boost::asio::io_context::executor_type> loopOf(const Executor& executor)
{
    const auto* loop = executor.template target<boost::asio::io_context::executor_type>();
    return loop ? std::optional(*loop) : std::nullopt;
}
} // namespace Detail

// Bridges a callback-style operation into the calling task. `start` receives the completion, which it
// must call exactly once, from any thread; the task resumes on its own executor: at once when other
// work on that executor's loop completes it, else through the loop, and never from inside `start`. A
// cancellation of the task while it waits calls `onCancel` (on the thread that cancels); the operation
// still completes through its callback, which is what the task then gets.
//
// g++ 12 destroys a lambda's captures twice when the lambda and a co_await share one full expression,
// so build the operation in a statement of its own and co_await it afterwards:
//     auto operation = awaitCallback<R>([..] (auto done) {..}, [..] {..});
//     auto result = co_await std::move(operation);
template <typename Result, typename Start, typename OnCancel>
boost::asio::awaitable<Result> awaitCallback(Start start, OnCancel onCancel)
{
    auto initiation = [start = std::move(start), onCancel = std::move(onCancel)](auto handler) mutable {
        auto slot = boost::asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected())
            slot.assign([onCancel = std::move(onCancel)](boost::asio::cancellation_type) mutable { onCancel(); });
        // Tracked work keeps the task's event loop alive while the callback is due. The task resumes only
        // once the calling thread has let go of that loop, so the task's owner may destroy the loop as soon
        // as the task has ended.
        auto loop = Detail::loopOf(boost::asio::get_associated_executor(handler));
        auto home = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                        boost::asio::execution::outstanding_work.tracked);
        ++Detail::startingCallbacks;
        struct Started {
            ~Started() { --Detail::startingCallbacks; }
        } started;
        start(std::move_only_function<void(Result)>(
            [handler = std::move(handler), home = std::move(home), loop](Result result) mutable {
                // Completed by other work on the task's own loop: resume the task at once, without a
                // round through the loop.
                if (Detail::startingCallbacks == 0 && loop && loop->running_in_this_thread()) {
                    { auto released = std::move(home); }
                    // Taken out, so that whoever keeps this callback does not keep the task as well.
                    auto resume = std::move(handler);
                    auto slot = boost::asio::get_associated_cancellation_slot(resume);
                    if (slot.is_connected()) slot.clear();
                    return std::move(resume)(std::move(result));
                }
                auto released = std::make_shared<std::atomic<bool>>(false);
                {
                    auto target = std::move(home);
                    boost::asio::post(target, [handler = std::move(handler), result = std::move(result),
                                               released]() mutable {
                        released->wait(false);
                        auto slot = boost::asio::get_associated_cancellation_slot(handler);
                        if (slot.is_connected()) slot.clear();
                        std::move(handler)(std::move(result));
                    });
                }
                released->store(true);
                released->notify_one();
            }));
    };
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(Result)>(
        std::move(initiation), boost::asio::use_awaitable);
}

// Runs `work` as a task of its own on `executor` (another thread's loop) and waits for its value or its
// exception. A cancellation of the calling task is passed on to `work` as a terminal cancellation.
// Called on `executor` itself, it simply awaits `work`, which then shares the calling task's cancellation.
template <typename T, typename Executor>
boost::asio::awaitable<T> awaitOn(Executor executor, boost::asio::awaitable<T> work)
{
    if (executor.running_in_this_thread()) co_return co_await std::move(work);

    // Touched only on `executor`: the spawn and every forwarded cancellation are posted there in order.
    struct Link {
        boost::asio::cancellation_signal signal;
        bool ended = false;
    };
    auto link = std::make_shared<Link>();
    using Result = std::expected<T, std::exception_ptr>;
    auto operation = awaitCallback<Result>(
        [executor, link, work = std::move(work)](std::move_only_function<void(Result)> done) mutable {
            boost::asio::post(executor, [executor, link, work = std::move(work), done = std::move(done)]() mutable {
                auto finish = [link, done = std::move(done)](std::exception_ptr error, T value) mutable {
                    link->ended = true;
                    if (error)
                        done(std::unexpected(error));
                    else
                        done(std::move(value));
                };
                boost::asio::co_spawn(executor, std::move(work),
                                      boost::asio::bind_cancellation_slot(link->signal.slot(), std::move(finish)));
            });
        },
        [executor, link] {
            boost::asio::post(executor, [link] {
                if (!link->ended) link->signal.emit(boost::asio::cancellation_type::terminal);
            });
        });
    auto result = co_await std::move(operation);
    if (!result) std::rethrow_exception(result.error());
    co_return std::move(*result);
}

} // namespace Platform
