#pragma once

// Running coroutine tasks from a test: each task runs on a serial queue, its outcome is awaited with a
// deadline, and the test can cancel it the way a caller cancels a task.

#include "platform/io/SerialQueue.hpp"
#include "support/Waiting.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>

#include <exception>
#include <expected>
#include <memory>
#include <type_traits>
#include <variant>

namespace TestSupport {

// Lets go of `queue` on the calling thread once nothing else holds it, so that its thread is joined
// here instead of ending on its own after the test (possibly while the process exits). False, with the
// queue kept, if something still holds it after `seconds`: cancel what runs on it first.
bool releaseQueue(std::shared_ptr<Platform::SerialQueue>& queue, double seconds = 5.0);

// The failure's text: "<cancelled>" for Platform::Cancelled, what() for others.
std::string failureText(const std::exception_ptr& error);

// A task's value or its failure's text. The text is taken on the task's own thread, so no exception
// object is shared between threads.
template <typename T>
using Outcome = std::expected<std::conditional_t<std::is_void_v<T>, std::monostate, T>, std::string>;

template <typename V>
std::string failureText(const std::expected<V, std::string>& outcome)
{
    return outcome ? "<no failure>" : outcome.error();
}

template <typename T>
class Task {
public:
    // Posts a terminal cancellation to the task, as its caller would.
    void cancel()
    {
        queue_->post([state = state_] { state->signal.emit(boost::asio::cancellation_type::terminal); });
    }
    // The outcome, or nothing if the task has not ended within `seconds`.
    std::optional<Outcome<T>> outcome(double seconds = 5.0) { return state_->outcomes.pop(seconds); }

private:
    friend class TaskHost;
    struct State {
        boost::asio::cancellation_signal signal;
        Mailbox<Outcome<T>> outcomes;
    };
    std::shared_ptr<Platform::SerialQueue> queue_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Tasks on one serial queue of their own.
class TaskHost {
public:
    explicit TaskHost(std::string label = "test-tasks") : queue_(Platform::SerialQueue::make(std::move(label))) {}
    // A task may end while the work that resumed it still holds its channels, and so the queue: wait for
    // that to unwind, so that the queue's thread is joined here and not during the process's exit.
    ~TaskHost() { releaseQueue(queue_); }
    TaskHost(const TaskHost&) = delete;
    TaskHost& operator=(const TaskHost&) = delete;

    const std::shared_ptr<Platform::SerialQueue>& queue() const { return queue_; }

    // `make` builds the awaitable on the queue, so everything the task touches starts there. `make` is
    // kept until the task ends, so a coroutine lambda may use its captures.
    template <typename Make>
    auto spawn(Make make)
    {
        using Awaitable = std::invoke_result_t<Make>;
        using T = typename Awaitable::value_type;
        Task<T> task;
        task.queue_ = queue_;
        auto maker = std::make_shared<Make>(std::move(make));
        queue_->post([queue = queue_, state = task.state_, maker]() mutable {
            auto done = [state, maker](std::exception_ptr error, auto... value) {
                if (error)
                    state->outcomes.push(std::unexpected(failureText(error)));
                else if constexpr (sizeof...(value) == 0)
                    state->outcomes.push(Outcome<T>(std::monostate{}));
                else
                    state->outcomes.push(Outcome<T>(std::move(value)...));
            };
            boost::asio::co_spawn(queue->executor(), (*maker)(),
                                  boost::asio::bind_cancellation_slot(state->signal.slot(), std::move(done)));
        });
        return task;
    }

private:
    std::shared_ptr<Platform::SerialQueue> queue_;
};

} // namespace TestSupport
