#pragma once

// Loopback peers for tests: plain blocking sockets on 127.0.0.1 that a test scripts byte by byte,
// and the number of descriptors the process holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TestSupport {

// One TCP socket; every wait has a deadline.
class RawSocket {
public:
    explicit RawSocket(int fd = -1) : fd_(fd) {}
    ~RawSocket() { close(); }
    RawSocket(RawSocket&& other) noexcept : fd_(other.release()) {}
    RawSocket& operator=(RawSocket&& other) noexcept;

    // To 127.0.0.1:port; an invalid socket when refused.
    static RawSocket connectTo(std::uint16_t port);

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Writes all of `bytes` in one call (one segment on loopback for small sizes).
    void send(std::string_view bytes);
    // The bytes before the next line feed; nothing if the deadline passes or the stream ends first.
    std::optional<std::string> readLine(double seconds = 5.0);
    // Everything until the peer ends the stream; nothing if the deadline passes first.
    std::optional<std::string> readToEnd(double seconds = 5.0);
    // Whatever arrives within `seconds` (for checking that nothing does).
    std::string readFor(double seconds);
    void shutdownWrite();
    void close();
    int release();

private:
    // Reads what is there or waits up to the deadline: bytes, empty at end of stream, nothing on time-out.
    std::optional<std::string> readSome(double seconds);
    int fd_ = -1;
    std::string pending_;
};

// A listening socket on 127.0.0.1 with a port the system picks.
class RawListener {
public:
    explicit RawListener(int backlog = 16);
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    std::uint16_t port() const { return port_; }
    // An invalid socket if nobody connects in time.
    RawSocket accept(double seconds = 5.0);

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 whose listener never completes another handshake: its one-place backlog is
// already taken, so new connection attempts hang until their own time-out.
class UnansweringPort {
public:
    UnansweringPort();
    std::uint16_t port() const { return listener_.port(); }

private:
    RawListener listener_{0};
    RawSocket occupant_;
};

// A port on 127.0.0.1 that was bound and closed again: connecting to it is refused.
std::uint16_t closedPort();

// Open file descriptors of this process.
int openDescriptorCount();

} // namespace TestSupport
