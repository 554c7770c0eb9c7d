#include "platform/SerialQueue.hpp"
#include "platform/Task.hpp"
#include "support/Tasks.hpp"
#include "support/Waiting.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace TestSupport;

namespace {

TEST(SerialQueue, CurrentIsTheQueueWhoseWorkIsRunning)
{
    auto first = Platform::SerialQueue::make("first");
    auto second = Platform::SerialQueue::make("second");
    EXPECT_EQ(Platform::SerialQueue::current(), nullptr);
    Mailbox<std::shared_ptr<Platform::SerialQueue>> seenByFirst, seenBySecond;
    first->post([&] { seenByFirst.push(Platform::SerialQueue::current()); });
    second->post([&] { seenBySecond.push(Platform::SerialQueue::current()); });
    EXPECT_EQ(seenByFirst.pop().value(), first);
    EXPECT_EQ(seenBySecond.pop().value(), second);
}

// However the callback completes, the task goes on on its own queue, and never from inside the
// call that started the operation.
TEST(AwaitCallback, TaskResumesOnItsQueueAfterTheStartReturned)
{
    enum class Completion { insideStart, laterOnTheQueue, fromAnotherThread };
    for (const auto completion : {Completion::insideStart, Completion::laterOnTheQueue, Completion::fromAnotherThread}) {
        SCOPED_TRACE(static_cast<int>(completion));
        TaskHost host;
        auto task = host.spawn([completion, queue = host.queue()]() -> boost::asio::awaitable<std::string> {
            auto started = std::make_shared<bool>(false);
            auto operation = Platform::awaitCallback<int>(
                [&, started](std::move_only_function<void(int)> done) {
                    switch (completion) {
                    case Completion::insideStart: done(7); break;
                    case Completion::laterOnTheQueue: queue->post([done = std::move(done)]() mutable { done(7); }); break;
                    case Completion::fromAnotherThread: std::thread([done = std::move(done)]() mutable { done(7); }).detach(); break;
                    }
                    *started = true;
                },
                [] {});
            const int value = co_await std::move(operation);
            if (!*started) co_return "resumed inside the start";
            if (!queue->isCurrent()) co_return "resumed off the queue";
            co_return std::to_string(value);
        });
        auto outcome = task.outcome();
        ASSERT_TRUE(outcome && *outcome) << (outcome ? failureText(*outcome) : "no outcome");
        EXPECT_EQ(**outcome, "7");
    }
}

} // namespace
