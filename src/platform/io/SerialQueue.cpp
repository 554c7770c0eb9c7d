#include "platform/io/SerialQueue.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <openssl/crypto.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace asio = boost::asio;

namespace Platform {

struct SerialQueue::Loop : std::enable_shared_from_this<Loop> {
    // An event loop whose waiting work can be destroyed while the loop itself lives on.
    struct Context : asio::io_context {
        using io_context::io_context;
        using execution_context::shutdown;
    };
    Context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning = asio::make_work_guard(context);
};

namespace {
// Joins the threads of queues released from inside their own work, which cannot join themselves. Each
// handover joins the previous thread (by then finished or about to be) and the last one is joined at
// exit, so what those threads did is ordered before the process's final clean-up. Never destroyed:
// a queue may still be released while the process exits, and its thread is then detached.
class Reaper {
public:
    static Reaper& instance()
    {
        static Reaper* const reaper = new Reaper;
        return *reaper;
    }

    void adopt(std::thread thread)
    {
        std::thread previous;
        {
            std::lock_guard guard(lock_);
            if (closed_) return thread.detach();
            previous = std::exchange(last_, std::move(thread));
        }
        if (previous.joinable()) previous.join();
    }

private:
    Reaper()
    {
        std::atexit([] { instance().close(); });
    }

    void close()
    {
        std::thread last;
        {
            std::lock_guard guard(lock_);
            closed_ = true;
            last = std::move(last_);
        }
        if (last.joinable()) last.join();
    }

    std::mutex lock_;
    std::thread last_;
    bool closed_ = false;
};

// The loops whose threads are still running. At exit every one of them is stopped and its thread waited
// for (a queue may outlive main, or be let go from its own thread while the process exits), so that each
// thread hands back its OpenSSL state before OpenSSL's own exit handler, registered earlier, runs. The
// work still waiting in a stopped loop (a read, a timer) is then destroyed: it may hold the very queue
// that holds the loop, and only destroying it lets go of everything that cycle keeps.
class RunningLoops {
public:
    static RunningLoops& instance()
    {
        static RunningLoops* const loops = new RunningLoops;
        return *loops;
    }

    void started(SerialQueue::Loop* loop)
    {
        std::lock_guard guard(lock_);
        loops_.insert(loop);
    }

    void finished(SerialQueue::Loop* loop)
    {
        std::lock_guard guard(lock_);
        loops_.erase(loop);
        changed_.notify_all();
    }

private:
    RunningLoops()
    {
        std::atexit([] { instance().stopAll(); });
    }

    void stopAll()
    {
        std::vector<std::shared_ptr<SerialQueue::Loop>> stopped;
        {
            std::unique_lock guard(lock_);
            for (auto* loop : loops_) {
                stopped.push_back(loop->shared_from_this()); // its thread still holds it
                loop->context.stop();
            }
            changed_.wait_for(guard, std::chrono::seconds(2), [&] { return loops_.empty(); });
            // A loop whose thread is still in its work is left alone.
            std::erase_if(stopped, [&](const auto& loop) { return loops_.contains(loop.get()); });
        }
        for (const auto& loop : stopped) loop->context.shutdown();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::set<SerialQueue::Loop*> loops_;
};

// Set on each queue's own thread for as long as the queue exists.
thread_local SerialQueue* runningQueue = nullptr;

// Linux limits thread names to 15 bytes; the label itself stays whole.
void nameThisThread(const std::string& label)
{
    pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
}
} // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), loop_(std::make_shared<Loop>())
{
    // OpenSSL first, so that its exit handler runs after the reaper's: the last thread the reaper joins
    // must still find OpenSSL there to hand back its per-thread state.
    OPENSSL_init_crypto(0, nullptr);
    Reaper::instance();
    RunningLoops::instance().started(loop_.get());
    // The thread shares the loop, so a queue released from inside its own work can let the thread
    // finish on its own.
    thread_ = std::thread([this, loop = loop_, name = label_] {
        nameThisThread(name);
        runningQueue = this;
        loop->context.run();
        // OpenSSL keeps per-thread state (the random generators) until told the thread is done.
        OPENSSL_thread_stop();
        RunningLoops::instance().finished(loop.get());
    });
}

SerialQueue::~SerialQueue()
{
    stop();
    if (!thread_.joinable()) return;
    // Released from inside its own work: the thread ends once that work returns; it is joined later.
    runningQueue = nullptr;
    Reaper::instance().adopt(std::move(thread_));
}

void SerialQueue::stop()
{
    loop_->keepRunning.reset();
    loop_->context.stop();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::shared_ptr<SerialQueue> SerialQueue::current()
{
    // The queue cannot be freed under this call: its destructor joins this thread, or runs on it.
    return runningQueue ? runningQueue->weak_from_this().lock() : nullptr;
}

void SerialQueue::post(Work work)
{
    asio::post(loop_->context, std::move(work));
}

void SerialQueue::postAfter(double seconds, Work work)
{
    const auto delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(seconds, 0.0)));
    auto timer = std::make_shared<asio::steady_timer>(loop_->context, delay);
    timer->async_wait([timer, work = std::move(work)](const boost::system::error_code& error) mutable {
        if (!error) work();
    });
}

SerialQueue::Executor SerialQueue::executor() const
{
    return loop_->context.get_executor();
}

bool SerialQueue::isCurrent() const
{
    return loop_->context.get_executor().running_in_this_thread();
}

bool releaseAndJoin(std::shared_ptr<SerialQueue>& queue, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    while (queue.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool alone = queue.use_count() <= 1;
    if (!alone) queue->stop();
    queue.reset();
    return alone;
}

void runInBackground(std::move_only_function<void()> work)
{
    static asio::thread_pool pool(std::max(2u, std::thread::hardware_concurrency()));
    asio::post(pool, std::move(work));
}

} // namespace Platform
