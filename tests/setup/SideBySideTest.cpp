#include "support/Waiting.hpp"

#include "setup/run/SideBySide.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace PairKit;
using TestSupport::Mailbox;
using testing::ElementsAre;

namespace {

// The lines a run passes on, and whether `log` was ever entered by two threads at once.
struct Sink {
    Mailbox<std::string> lines;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    Log log()
    {
        return [this](const std::string& line) {
            // fetch_add returns the count from before the addition, so anything but 0 means
            // another thread is still between here and the fetch_sub below.
            if (inside.fetch_add(1) != 0) overlapped = true;
            lines.push(line);
            inside.fetch_sub(1);
        };
    }

    // Stops at the first pop that yields nothing, so a missing line shows up as a shorter list in
    // the caller's comparison.
    std::vector<std::string> take(std::size_t count)
    {
        std::vector<std::string> taken;
        while (taken.size() < count) {
            const auto line = lines.pop();
            if (!line) break;
            taken.push_back(*line);
        }
        return taken;
    }
};

} // namespace

TEST(SideBySide, LinesComeInListOrderWhateverOrderTheJobsFinishIn)
{
    Sink sink;
    Mailbox<std::size_t> started;
    std::promise<void> release[3];
    std::shared_future<void> go[3] = {release[0].get_future(), release[1].get_future(), release[2].get_future()};
    std::jthread run([&] {
        runSideBySide({"", "", ""}, 3, sink.log(), [&](std::size_t i, const Log& log) {
            log(std::to_string(i) + " start");
            started.push(i);
            go[i].wait();
            log(std::to_string(i) + " end");
        });
    });
    // Each job blocks on its own future after reporting its index, so three different indices
    // before any release prove that all three were running together.
    std::set<std::size_t> running;
    for (int i = 0; i < 3; ++i)
        if (const auto index = started.pop()) running.insert(*index);
    ASSERT_EQ(running.size(), 3u) << "the three jobs never ran at once";

    // The first job's lines pass while it runs; the others wait for it.
    EXPECT_THAT(sink.take(1), ElementsAre("0 start"));
    // Job 2 is free to finish before job 1, yet its lines have to stay back until job 1 has ended.
    release[2].set_value();
    release[0].set_value();
    EXPECT_THAT(sink.take(2), ElementsAre("0 end", "1 start"));
    EXPECT_EQ(sink.lines.size(), 0u) << "a line of the last job passed before the second job finished";
    release[1].set_value();
    EXPECT_THAT(sink.take(3), ElementsAre("1 end", "2 start", "2 end"));
    run.join();
    EXPECT_FALSE(sink.overlapped);
}

TEST(SideBySide, KeepsToTheLimitAndNeverRunsJobsOfOneKeyAtOnce)
{
    const std::vector<std::string> keys{"a", "a", "", "b", "a", "", "b", ""};
    std::mutex lock;
    std::size_t running = 0, most = 0;
    // A multiset, because several jobs with the empty key may be busy at the same time.
    std::multiset<std::string> busy;
    std::vector<std::size_t> orderOfA;
    bool keyShared = false;
    Sink sink;
    runSideBySide(keys, 3, sink.log(), [&](std::size_t i, const Log& log) {
        {
            const std::lock_guard guard(lock);
            most = std::max(most, ++running);
            if (!keys[i].empty() && busy.contains(keys[i])) keyShared = true;
            busy.insert(keys[i]);
            if (keys[i] == "a") orderOfA.push_back(i);
        }
        log(std::to_string(i));
        const std::lock_guard guard(lock);
        --running;
        // Erasing through the iterator removes one entry; erasing by value would also drop the
        // entries of other running jobs with the empty key.
        busy.erase(busy.find(keys[i]));
    });
    EXPECT_LE(most, 3u);
    EXPECT_FALSE(keyShared);
    // Key "a" stands at indices 0, 1 and 4, and its jobs must also start in that order.
    EXPECT_THAT(orderOfA, ElementsAre(0, 1, 4));
    EXPECT_THAT(sink.take(8), ElementsAre("0", "1", "2", "3", "4", "5", "6", "7"));
    EXPECT_FALSE(sink.overlapped);
}

TEST(SideBySide, ALimitOfOneRunsEverythingOnTheCallingThreadAndAFailureComesBackAfterTheRest)
{
    Sink sink;
    std::set<std::thread::id> threads;
    EXPECT_THROW(runSideBySide({"", "", ""}, 1, sink.log(),
                               [&](std::size_t i, const Log& log) {
                                   threads.insert(std::this_thread::get_id());
                                   log(std::to_string(i));
                                   if (i == 1) throw std::runtime_error("job failed");
                               }),
                 std::runtime_error);
    EXPECT_THAT(threads, ElementsAre(std::this_thread::get_id()));
    EXPECT_THAT(sink.take(3), ElementsAre("0", "1", "2"));

    // Side by side the failure also waits for the other jobs.
    std::atomic<int> ran{0};
    EXPECT_THROW(runSideBySide({"", "", "", ""}, 4, sink.log(),
                               [&](std::size_t i, const Log&) {
                                   ++ran;
                                   if (i == 0) throw std::runtime_error("job failed");
                               }),
                 std::runtime_error);
    // The count goes up before the throw, so 4 includes the failing job.
    EXPECT_EQ(ran, 4);
}
