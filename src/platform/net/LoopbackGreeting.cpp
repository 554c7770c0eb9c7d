/*
 * Connects to a TCP port on this machine and returns the first complete line the server sends that
 * begins with a given prefix. IPv4 loopback is tried first, and IPv6 only when that gives no
 * connection. The socket is non-blocking and every wait goes through poll, so one deadline, fixed
 * on entry, bounds connecting and reading together. Nothing is ever written to the server.
 */
#include "platform/net/LoopbackGreeting.hpp"

#include "platform/files/FileDescriptor.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace Platform {
namespace {

using Clock = std::chrono::steady_clock;

// What a greeting may hold before the line looked for; a server that says more is not the one.
constexpr std::size_t mostBytes = 8192;

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll takes a negative timeout as no limit; 0 makes it look once and
    // return.
    return left > 0 ? static_cast<int>(left) : 0;
}

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    pollfd entry{.fd = fd, .events = events, .revents = 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0) return true;
        // A signal only interrupts the wait: the loop polls again with the time that is still
        // left, not the full span.
        if (ready == 0 || errno != EINTR) return false;
    }
}

// Starts connecting to the loopback address of `family`; 0 or -1 with errno, as connect().
int startConnect(int fd, int family, std::uint16_t port)
{
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        // INADDR_LOOPBACK is in host byte order and needs converting; in6addr_loopback below is
        // already in network order.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

FileDescriptor connectWithin(int family, std::uint16_t port, Clock::time_point deadline)
{
    FileDescriptor socket(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()) return {};
    if (startConnect(socket.get(), family, port) == 0) return socket;
    if (errno != EINPROGRESS || !waitFor(socket.get(), POLLOUT, deadline)) return {};
    int error = 0;
    socklen_t size = sizeof(error);
    // A refused connection also ends the wait above, so only SO_ERROR tells success from failure.
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return {};
    return socket;
}

std::optional<std::string> lineStartingWith(int fd, std::string_view prefix, Clock::time_point deadline)
{
    std::string received;
    while (received.size() < mostBytes && waitFor(fd, POLLIN, deadline)) {
        char buffer[512];
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        // At the end of the stream, what remains in the buffer has no newline and is not examined.
        if (count <= 0) return std::nullopt;
        received.append(buffer, static_cast<std::size_t>(count));
        // Takes out every finished line and keeps the rest for the next read. With prefix "OK",
        // "hi\r\nOK 1\r\nab" drops "hi" and returns "OK 1"; a lone "OK" waits for its newline.
        for (std::size_t end; (end = received.find('\n')) != std::string::npos; received.erase(0, end + 1)) {
            std::string line = received.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.starts_with(prefix)) return line;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> loopbackGreeting(std::uint16_t port, std::string_view prefix, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (const int family : {AF_INET, AF_INET6}) {
        const FileDescriptor socket = connectWithin(family, port, deadline);
        // The first family that connects decides the answer, even when its server never sends the
        // line.
        if (socket.isOpen()) return lineStartingWith(socket.get(), prefix, deadline);
    }
    return std::nullopt;
}

} // namespace Platform
