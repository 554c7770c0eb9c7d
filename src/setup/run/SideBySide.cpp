#include "setup/run/SideBySide.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace PairKit {
namespace {

// The shared state of one run: which jobs are taken, which keys are busy, and the lines held back
// until every earlier job has finished. One lock guards it all and also serialises the calls of `log`.
class Run {
public:
    Run(const std::vector<std::string>& keys, const Log& log)
        : keys_(keys), log_(log), started_(keys.size()), finished_(keys.size()), held_(keys.size())
    {
    }

    // Takes and runs jobs until none is left to take.
    void work(const Job& job)
    {
        while (const auto index = take()) {
            const Log log = [this, i = *index](const std::string& line) { write(i, line); };
            try {
                job(*index, log);
            } catch (...) {
                remember(std::current_exception());
            }
            try {
                finish(*index);
            } catch (...) {
                remember(std::current_exception()); // from `log`
            }
        }
    }

    void rethrowFailure() const
    {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    // The first job not yet started whose key is free; waits while the only ones left have busy keys.
    std::optional<std::size_t> take()
    {
        std::unique_lock guard(lock_);
        while (true) {
            bool anyLeft = false;
            for (std::size_t i = 0; i < keys_.size(); ++i) {
                if (started_[i]) continue;
                anyLeft = true;
                if (!keys_[i].empty() && busy_.contains(keys_[i])) continue;
                started_[i] = true;
                if (!keys_[i].empty()) busy_.insert(keys_[i]);
                return i;
            }
            if (!anyLeft) return std::nullopt;
            keyFreed_.wait(guard);
        }
    }

    void write(std::size_t index, const std::string& line)
    {
        const std::lock_guard guard(lock_);
        if (index == next_) log_(line);
        else held_[index].push_back(line);
    }

    // Marks the job done and passes on the held lines of every job that now has no unfinished one before it.
    void finish(std::size_t index)
    {
        const std::lock_guard guard(lock_);
        finished_[index] = true;
        if (!keys_[index].empty()) busy_.erase(keys_[index]);
        keyFreed_.notify_all();
        while (next_ < keys_.size() && finished_[next_]) {
            if (++next_ == keys_.size()) break;
            for (const auto& line : held_[next_]) log_(line);
            held_[next_].clear();
        }
    }

    void remember(std::exception_ptr failure)
    {
        const std::lock_guard guard(lock_);
        if (!failure_) failure_ = std::move(failure);
    }

    const std::vector<std::string>& keys_;
    const Log& log_;
    std::mutex lock_;
    std::condition_variable keyFreed_;
    std::vector<bool> started_, finished_;
    std::vector<std::vector<std::string>> held_;
    std::set<std::string> busy_;
    std::size_t next_ = 0; // the first job that has not finished: its lines pass at once
    std::exception_ptr failure_;
};

} // namespace

void runSideBySide(const std::vector<std::string>& keys, std::size_t limit, const Log& log, const Job& job)
{
    Run run(keys, log);
    const std::size_t workers = std::min(std::max<std::size_t>(limit, 1), keys.size());
    std::vector<std::jthread> threads;
    for (std::size_t i = 1; i < workers; ++i) {
        try {
            threads.emplace_back([&run, &job] { run.work(job); });
        } catch (const std::system_error&) {
            break; // fewer at once, still every job: the calling thread works through what is left
        }
    }
    run.work(job);
    threads.clear(); // joins
    run.rethrowFailure();
}

std::vector<std::string> sameFileKeys(const PairConfig& config)
{
    std::vector<std::string> keys;
    for (const PairEntry& entry : config.servers) {
        std::string key;
        if (entry.local == true) {
            key = "local";
        } else if (entry.ssh && !entry.ssh->empty()) {
            key = "ssh";
            for (const auto& argument : *entry.ssh) key += '\0' + argument;
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

void forEachServer(const PairConfig& config, const Prompting& prompting, std::size_t jobs, const Log& log, const Job& job)
{
    runSideBySide(sameFileKeys(config), prompting.inTerminal() ? 1 : jobs, log, job);
}

} // namespace PairKit
