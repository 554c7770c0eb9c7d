/*
 * Starts a child with its standard output on a pipe and hands that output out in whole lines.
 * Bytes from the pipe go into both buffered_, from which line() cuts lines, and transcript_, which
 * keeps everything. The other waiting methods are built on line(), and pid_ turns to -1 once the
 * child has been reaped, which keeps later calls from signalling a process id that is no longer
 * ours.
 */
#include "support/Background.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace TestSupport {

Background::Background(const std::vector<std::string>& arguments, Input input)
{
    int fds[2];
    // Close-on-exec keeps the original descriptors out of the child, which gets just the dup2
    // copies; a child holding the write end of its own input would not see that input end.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int inputFds[2] = {-1, -1};
    if (input == Input::held && pipe2(inputFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input == Input::held) posix_spawn_file_actions_adddup2(&actions, inputFds[0], 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // posix_spawn wants mutable char pointers, so they point into this copy, which must stay
    // unchanged until the call.
    std::vector<std::string> all = arguments;
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, read() would not report the end of the output.
    close(fds[1]);
    out_ = fds[0];
    if (input == Input::held) close(inputFds[0]);
    in_ = inputFds[1];
}

Background::~Background()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(out_);
    if (in_ >= 0) close(in_);
}

std::optional<std::string> Background::line(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        // One read can bring several lines, so buffered ones are handed out before the pipe is
        // polled again.
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string text = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return text;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{out_, POLLIN, 0};
        // Past the deadline what has already arrived is still read.
        if (poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(0, left.count()))) <= 0) return std::nullopt;
        char bytes[4096];
        const ssize_t n = read(out_, bytes, sizeof bytes);
        if (n <= 0) return std::nullopt;
        buffered_.append(bytes, static_cast<std::size_t>(n));
        transcript_.append(bytes, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> Background::lineStartingWith(const std::string& prefix, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        // All skipped lines share one deadline. A negative rest is fine, since line() clamps it to
        // 0.
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        const auto next = line(left.count());
        if (!next || next->starts_with(prefix)) return next;
    }
}

std::optional<int> Background::exitStatus(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            while (line(0)) {} // keep the rest of the output in the transcript
            // A child ended by a signal has no exit code and is reported as -1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        line(0.05); // drain output meanwhile so the child never blocks on a full pipe
    }
    return std::nullopt;
}

void Background::signal(int number)
{
    if (pid_ > 0) kill(pid_, number);
}

} // namespace TestSupport
