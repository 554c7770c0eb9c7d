#pragma once

#include "platform/io/SerialQueue.hpp"
#include "platform/text/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace Platform {

// Where a connection or listener stands. `failed` carries the system's error; `cancelled` is final.
enum class TcpState { setup, ready, failed, cancelled };

// One TCP connection bound to a serial queue. Every operation must be called on that queue and every
// handler runs on it. Receives and sends asked for before the connection is ready wait for it.
class TcpConnection : public std::enable_shared_from_this<TcpConnection> {
public:
    using StateHandler = std::function<void(TcpState, std::error_code)>;
    // Received bytes (possibly none), whether the peer ended the stream, and the error if any.
    using ReceiveHandler = std::move_only_function<void(Bytes, bool ended, std::error_code)>;
    using SendHandler = std::move_only_function<void(std::error_code)>;

    // To a host (an address or a name) and port. Nothing happens before start.
    static std::shared_ptr<TcpConnection> to(std::shared_ptr<SerialQueue> queue, std::string host,
                                             std::uint16_t port);

    ~TcpConnection();
    const std::shared_ptr<SerialQueue>& queue() const { return queue_; }

    void setStateHandler(StateHandler handler) { stateHandler_ = std::move(handler); }
    // Connects (outbound), or reports ready at once (accepted).
    void start();
    // At least one and at most `maximum` bytes; one receive at a time.
    void receive(std::size_t maximum, ReceiveHandler handler);
    // The whole buffer; sends leave in the order given.
    void send(Bytes data, SendHandler handler);
    // Closes the socket; outstanding work completes with operation_aborted; the state becomes cancelled.
    void cancel();

private:
    struct Impl;
    friend class TcpListener;
    explicit TcpConnection(std::shared_ptr<SerialQueue> queue);

    void report(TcpState state, std::error_code error = {});
    void connected(std::error_code error);
    void becomeReady();
    void issueReceive();
    void writeNext();
    void abandonWaitingWork(std::error_code error);

    std::shared_ptr<SerialQueue> queue_;
    std::unique_ptr<Impl> impl_;
    StateHandler stateHandler_;
    TcpState state_ = TcpState::setup;
    std::error_code failure_;
    bool started_ = false;
    bool accepted_ = false;
    std::optional<std::size_t> wantedReceive_;
    ReceiveHandler receiveHandler_;
    struct Outgoing {
        Bytes data;
        SendHandler handler;
    };
    std::deque<Outgoing> outgoing_;
    bool writing_ = false;
};

// A TCP listener on a port the system picks. Operations on its queue; accepted connections belong to
// the same queue and are handed out not yet started.
class TcpListener : public std::enable_shared_from_this<TcpListener> {
public:
    using StateHandler = std::function<void(TcpState, std::error_code)>;
    using ConnectionHandler = std::function<void(std::shared_ptr<TcpConnection>)>;

    // `address` empty: every interface (IPv6 and IPv4 where possible). Throws std::system_error when the
    // socket cannot be opened, bound or put to listening.
    static std::shared_ptr<TcpListener> create(std::shared_ptr<SerialQueue> queue, std::string_view address = {});

    ~TcpListener();
    // The bound port; safe from any thread.
    std::uint16_t port() const { return port_; }
    void setStateHandler(StateHandler handler) { stateHandler_ = std::move(handler); }
    void setNewConnectionHandler(ConnectionHandler handler) { connectionHandler_ = std::move(handler); }
    void start();
    void cancel();

private:
    struct Impl;
    explicit TcpListener(std::shared_ptr<SerialQueue> queue);
    void report(TcpState state, std::error_code error = {});
    void acceptNext();

    std::shared_ptr<SerialQueue> queue_;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
    StateHandler stateHandler_;
    ConnectionHandler connectionHandler_;
    TcpState state_ = TcpState::setup;
};

} // namespace Platform
