/*
 * Runs callbacks on one thread by polling a non-blocking pipe and, while a question is open,
 * standard input. post() queues work under the lock and writes a byte to wake the poll; the SIGINT
 * handler writes a different byte to the same pipe. It finds the pipe through a process-wide
 * variable, so Ctrl-C reaches one loop at a time.
 */
#include "cli/MainLoop.hpp"

#include "platform/language/Language.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace Cli {
namespace {

std::atomic<int> interruptFd{-1};
constexpr char wakeByte = 'w';
constexpr char interruptByte = 'i';

extern "C" void onSigint(int)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const int fd = interruptFd.load();
    if (fd >= 0) (void)!write(fd, &interruptByte, 1);
    errno = saved;
}

} // namespace

MainLoop::MainLoop()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error(i18n("can't create the main loop's pipe"));
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    interruptFd.store(wakeWrite_);
    struct sigaction action{};
    action.sa_handler = onSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

MainLoop::~MainLoop()
{
    // The default action comes back first, so a later Ctrl-C doesn't write to a closed descriptor.
    signal(SIGINT, SIG_DFL);
    interruptFd.store(-1);
    close(wakeRead_);
    close(wakeWrite_);
}

void MainLoop::post(std::function<void()> work)
{
    {
        std::lock_guard guard(lock_);
        posted_.push_back(std::move(work));
    }
    (void)!write(wakeWrite_, &wakeByte, 1);
}

void MainLoop::stop()
{
    // Going through the queue sets stopped_ on the loop's thread and wakes the poll; work queued
    // earlier still runs.
    post([this] { stopped_ = true; });
}

void MainLoop::ask(std::function<void(std::string)> answer)
{
    answer_ = std::move(answer);
    partialAnswer_.clear();
}

void MainLoop::confirm(const std::string& question, std::function<void(bool)> decided)
{
    // The answer is read as y or yes whatever the language, so the hint stays as it is.
    std::cout << question << " [y/N] " << std::flush;
    ask([decided = std::move(decided)](std::string answer) {
        for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        decided(answer == "y" || answer == "yes");
    });
}

void MainLoop::onInterrupt(std::function<void()> handler) { interrupt_ = std::move(handler); }

void MainLoop::run()
{
    while (!stopped_) {
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const nfds_t count = answer_ ? 2 : 1;
        if (poll(fds, count, -1) < 0) {
            // SA_RESTART doesn't cover poll, so Ctrl-C can end it with EINTR; the next round finds
            // the byte in the pipe.
            if (errno == EINTR) continue;
            throw std::runtime_error(i18n("the main loop's poll failed"));
        }
        if (fds[0].revents) {
            char bytes[64];
            ssize_t n;
            bool interrupted = false;
            while ((n = read(wakeRead_, bytes, sizeof bytes)) > 0) {
                for (ssize_t i = 0; i < n; ++i) interrupted = interrupted || bytes[i] == interruptByte;
            }
            if (interrupted && interrupt_) interrupt_();
            drainPosted();
        }
        // count predates the callbacks above, so a question they just opened waits for the next
        // poll instead of blocking in read.
        if (count == 2 && fds[1].revents) readAnswer();
    }
}

void MainLoop::drainPosted()
{
    std::vector<std::function<void()>> work;
    {
        std::lock_guard guard(lock_);
        // Swapping lets work call post() without deadlocking on the lock; what it adds runs in the
        // next round.
        work.swap(posted_);
    }
    for (auto& item : work) item();
}

void MainLoop::readAnswer()
{
    char bytes[256];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    const std::string chunk = n > 0 ? std::string(bytes, static_cast<std::size_t>(n)) : std::string();
    const auto newline = chunk.find('\n');
    partialAnswer_ += chunk.substr(0, newline);
    // Reads of "ye" and then "s" with a line feed give "yes"; end of input answers with whatever
    // has gathered.
    if (n > 0 && newline == std::string::npos) return;
    auto answer = std::move(answer_);
    // Cleared before the call, so the callback can open the next question with ask().
    answer_ = nullptr;
    answer(std::exchange(partialAnswer_, {}));
}

} // namespace Cli
