#include "support/Loopback.hpp"
#include "support/Waiting.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace TestSupport {

namespace {
[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Rounds down to whole milliseconds and stops at 0: 1.5 s left gives 1500, a deadline 20 ms ago
// gives 0. A negative number would make poll wait without limit.
int remainingMilliseconds(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool waitReadable(int fd, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        const int result = ::poll(&entry, 1, remainingMilliseconds(deadline));
        if (result > 0) return true;
        if (result == 0) return false;
        // A signal only interrupts the wait; the next round works out the time left again, so
        // signals can't stretch the deadline.
        if (errno != EINTR) fail("poll");
    }
}
} // namespace

RawSocket& RawSocket::operator=(RawSocket&& other) noexcept
{
    if (this != &other) {
        // Closes the socket held so far before taking the other's. Without the self-check, that
        // would close the very descriptor to be kept.
        close();
        fd_ = other.release();
        pending_ = std::move(other.pending_);
    }
    return *this;
}

RawSocket RawSocket::connectTo(std::uint16_t port)
{
    RawSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) fail("socket");
    const auto address = loopback(port);
    // Any failed connect ends here, not only a refusal; the descriptor is closed as `socket` goes
    // out of scope.
    if (::connect(socket.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return RawSocket();
    // Without Nagle's algorithm a small write leaves at once, even while earlier bytes are
    // unacknowledged.
    const int on = 1;
    ::setsockopt(socket.fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

void RawSocket::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE, and so throw, where SIGPIPE
        // would end the test process.
        const auto written = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("send");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::optional<std::string> RawSocket::readSome(double seconds)
{
    if (!waitReadable(fd_, deadlineIn(seconds))) return std::nullopt;
    char chunk[65536];
    for (;;) {
        const auto count = ::recv(fd_, chunk, sizeof chunk, 0);
        if (count >= 0) return std::string(chunk, static_cast<std::size_t>(count));
        if (errno == EINTR) continue;
        // A reset counts as the end of the stream, so callers treat a peer that aborts like one
        // that closes.
        if (errno == ECONNRESET) return std::string();
        fail("recv");
    }
}

std::optional<std::string> RawSocket::readLine(double seconds)
{
    const auto deadline = deadlineIn(seconds);
    for (;;) {
        // Looks in pending_ before reading, since one receive may bring several lines: "a\nb\n"
        // gives "a" now and "b" on the next call without touching the socket. On a time-out or end
        // of stream an unfinished line stays in pending_.
        if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        const auto more = readSome(std::chrono::duration<double>(deadline - Clock::now()).count());
        if (!more || more->empty()) return std::nullopt;
        pending_ += *more;
    }
}

std::optional<std::string> RawSocket::readToEnd(double seconds)
{
    const auto deadline = deadlineIn(seconds);
    for (;;) {
        const auto more = readSome(std::chrono::duration<double>(deadline - Clock::now()).count());
        if (!more) return std::nullopt;
        // Includes whatever earlier calls left in pending_ and empties it. On a time-out the bytes
        // stay there for a later read.
        if (more->empty()) return std::exchange(pending_, {});
        pending_ += *more;
    }
}

std::string RawSocket::readFor(double seconds)
{
    const auto deadline = deadlineIn(seconds);
    while (Clock::now() < deadline) {
        const auto more = readSome(std::chrono::duration<double>(deadline - Clock::now()).count());
        if (!more || more->empty()) break;
        pending_ += *more;
    }
    return std::exchange(pending_, {});
}

void RawSocket::shutdownWrite()
{
    ::shutdown(fd_, SHUT_WR);
}

void RawSocket::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int RawSocket::release()
{
    return std::exchange(fd_, -1);
}

RawListener::RawListener(int backlog)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) fail("socket");
    // Port 0 lets the system choose; getsockname below overwrites `address` with the port it
    // chose.
    auto address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fail("bind");
    if (::listen(fd_, backlog) != 0) fail("listen");
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail("getsockname");
    port_ = ntohs(address.sin_port);
}

RawListener::~RawListener()
{
    ::close(fd_);
}

RawSocket RawListener::accept(double seconds)
{
    if (!waitReadable(fd_, deadlineIn(seconds))) return RawSocket();
    RawSocket socket(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    const int on = 1;
    if (socket.valid()) ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

// Members are built in the order of their declaration, so the listener already has its port when
// the occupant connects to it. Nobody accepts the occupant, which therefore keeps its place in the
// queue.
UnansweringPort::UnansweringPort() : occupant_(RawSocket::connectTo(listener_.port()))
{
    if (!occupant_.valid()) throw std::runtime_error("could not fill the listener's backlog");
}

std::uint16_t closedPort()
{
    // The listener closes on return, after its port has been read.
    RawListener listener;
    return listener.port();
}

int openDescriptorCount()
{
    // The loop's own open directory is among the entries, so compare two counts rather than rely
    // on one.
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

} // namespace TestSupport
