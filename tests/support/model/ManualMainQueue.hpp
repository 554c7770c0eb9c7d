#pragma once

// A main queue that the test thread runs by hand.
//
//     auto queue = std::make_shared<TestSupport::ManualMainQueue>();
//     auto model = PairModel::create(queue, system);
//     model->startPairing();
//     ASSERT_TRUE(queue->drainUntil([&] { return std::holds_alternative<PairModel::Confirming>(model->phase()); }));
//
// post may be called from any thread; posted work runs only inside drain/drainUntil, on the calling
// thread, one job (one "turn") at a time, in the order posted.

#include "platform/io/MainQueue.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace TestSupport {

class ManualMainQueue : public Platform::MainQueue {
public:
    void post(std::function<void()> work) override;

    // Runs the queued jobs, and those they post, until none is left; returns how many ran.
    std::size_t drain();
    // Runs jobs as they arrive until `condition` holds (checked before the first job, after every job
    // and every 20 ms while none comes), or `seconds` pass; whether it holds.
    bool drainUntil(const std::function<bool()>& condition, double seconds = 5.0);
    // Jobs posted and not yet run.
    std::size_t pending() const;
    // Called after every job that drain/drainUntil runs (a check of what must hold between turns).
    void afterEachTurn(std::function<void()> check) { afterEachTurn_ = std::move(check); }

private:
    // One job, waiting up to `seconds` for one to arrive; false when none came.
    bool runOne(double seconds);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
    std::function<void()> afterEachTurn_;
};

} // namespace TestSupport
