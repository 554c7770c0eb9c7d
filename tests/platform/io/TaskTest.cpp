#include "platform/io/SerialQueue.hpp"
#include "platform/io/Task.hpp"
#include "support/Tasks.hpp"
#include "support/Waiting.hpp"

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

// Work still waiting when the process exits is destroyed, so whatever it holds is let go even when it
// holds its own queue, as a connection's pending read holds the connection and so the queue.
TEST(SerialQueue, WorkStillWaitingAtExitLetsGoOfWhatItHolds)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        struct Marker {
            explicit Marker(int fd) : fd(fd) {}
            ~Marker() { (void)!write(fd, "x", 1); }
            int fd;
        };
        auto queue = Platform::SerialQueue::make("held at exit");
        auto timer = std::make_shared<boost::asio::steady_timer>(queue->executor(), std::chrono::hours(1));
        timer->async_wait([queue, timer, marker = std::make_shared<Marker>(fds[1])](auto) {});
        queue.reset();
        timer.reset();
        std::exit(0);
    }
    close(fds[1]);
    char byte = 0;
    const ssize_t n = read(fds[0], &byte, 1); // the marker, or end of file when the child's end closed
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(n, 1) << "the waiting work and what it held were never destroyed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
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
