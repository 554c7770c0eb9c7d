#pragma once

#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Platform {

// A labelled serial queue: one event loop run by one thread named after the label. Everything bound to
// its executor (sockets, timers, posted work) runs one at a time on that thread, so state touched only
// there needs no lock. post and postAfter may be called from any thread.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    using Executor = boost::asio::io_context::executor_type;
    using Work = std::move_only_function<void()>;

    explicit SerialQueue(std::string label);
    // Stops the loop; work not yet run is dropped. Joins the thread, or, when the last owner lets go from
    // inside the queue's own work, leaves it to be joined later (at the next such release or at exit).
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    static std::shared_ptr<SerialQueue> make(std::string label) { return std::make_shared<SerialQueue>(std::move(label)); }

    // Stops the loop for good (work not yet run is dropped, later work never runs) and, called from
    // another thread, joins the queue's thread. For queues that live until the process exits.
    void stop();

    // The queue whose work is running on the calling thread; null elsewhere, and for a queue not held by
    // a shared_ptr or already being destroyed.
    static std::shared_ptr<SerialQueue> current();

    const std::string& label() const { return label_; }
    void post(Work work);
    // Runs `work` after `seconds` (negative counts as zero). Not cancellable: guard the work itself.
    void postAfter(double seconds, Work work);
    Executor executor() const;
    bool isCurrent() const;

    struct Loop; // the event loop, shared by the queue and its thread (defined in the source)

private:
    std::string label_;
    std::shared_ptr<Loop> loop_;
    std::thread thread_;
};

// Lets go of `queue` on the calling thread once nothing else holds it (waiting at most `seconds` for the
// work that still holds it to finish), so that its thread ends and is joined here, not while the process
// exits. Past the wait the queue is stopped and its thread joined all the same, and the result is false.
bool releaseAndJoin(std::shared_ptr<SerialQueue>& queue, double seconds = 2.0);

// Runs `work` on the process-wide background pool (long, blocking jobs: server setup, revocation).
void runInBackground(std::move_only_function<void()> work);

} // namespace Platform
