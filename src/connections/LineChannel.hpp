#pragma once

#include "connections/LineError.hpp"
#include "platform/io/SerialQueue.hpp"
#include "platform/io/Tcp.hpp"
#include "platform/text/Bytes.hpp"
#include "protocol/PairingError.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Newline-framed lines over one TCP connection. All state lives on the channel's serial queue; the
// public operations may be called from any thread (reads and sends called on the queue start at once,
// others are queued there), and every callback runs there, never inside the call that asked for it.
// At most one read waits at a time, and the connection is read from only while it waits.
class LineChannel : public std::enable_shared_from_this<LineChannel> {
public:
    using ReadResult = std::expected<Platform::Bytes, LineError>;
    using ReadDone = std::move_only_function<void(ReadResult)>;
    using SendDone = std::move_only_function<void(std::optional<LineError>)>;

    static constexpr std::size_t receiveSize = 16'384;

    // `connection` must belong to `queue`. Does nothing to the connection.
    static std::shared_ptr<LineChannel> create(std::shared_ptr<Platform::TcpConnection> connection,
                                               std::shared_ptr<Platform::SerialQueue> queue);

    void start();
    // `done` gets the bytes before the next 0x0A (a line of exactly `limit` bytes passes), or the error.
    void readLine(std::int64_t limit, std::optional<double> timeout, ReadDone done);
    // Sends `data` followed by one 0x0A.
    void send(Platform::Bytes data, SendDone completion);
    // Sends each line followed by one 0x0A, all in one piece, so that they leave together.
    void send(const std::vector<Platform::Bytes>& lines, SendDone completion);
    void cancel();

    // The same as tasks; a cancellation of the calling task cancels the channel, and the task then
    // gets the channel's error.
    boost::asio::awaitable<Platform::Bytes> read(std::int64_t limit, std::optional<double> timeout);
    boost::asio::awaitable<void> write(Platform::Bytes data);
    boost::asio::awaitable<void> write(std::vector<Platform::Bytes> lines);

    // Where an outgoing channel lives unless the caller gives a queue: the calling thread's own queue when
    // it runs one, so a task and its channel share a thread; otherwise a queue that outgoing channels
    // share, created on first use and kept for the life of the process, so opening a channel costs no
    // thread.
    static std::shared_ptr<Platform::SerialQueue> outgoingQueue();

    // A started, ready channel on the outgoing queue. Throws PairingError "Invalid pairing port." for
    // port 0, `unreachable` when the connection fails, closes or is not ready within `timeout`, and
    // Platform::Cancelled when the calling task is cancelled.
    static boost::asio::awaitable<std::shared_ptr<LineChannel>>
    connect(std::string host, std::uint16_t port, double timeout, PairingError unreachable);
    // The same on a queue the caller made; a task running on that queue then waits without a thread hop.
    static boost::asio::awaitable<std::shared_ptr<LineChannel>>
    connect(std::shared_ptr<Platform::SerialQueue> queue, std::string host, std::uint16_t port, double timeout,
            PairingError unreachable);

    const std::shared_ptr<Platform::SerialQueue>& queue() const { return queue_; }
    // Receives asked of the connection so far; readable from any thread.
    std::int64_t receiveCount() const { return receives_.load(); }

private:
    LineChannel(std::shared_ptr<Platform::TcpConnection> connection, std::shared_ptr<Platform::SerialQueue> queue);

    struct Waiter {
        std::int64_t token;
        std::int64_t limit;
        ReadDone done;
    };

    void startHere();
    void stateChanged(Platform::TcpState state, std::error_code error);
    void close(LineError error);
    // Runs `work`, which starts a read or send on the queue itself, with completions held back.
    template <typename Work>
    void startNow(Work work);
    void request(std::int64_t limit, std::optional<double> timeout, ReadDone done);
    void timeUp(std::int64_t token);
    void deliver();
    void finish(ReadResult result);
    // Calls `done`, or queues the call while a read or send is being started, so that no callback runs
    // inside the call that asked for it.
    template <typename Done, typename Result>
    void complete(Done done, Result result);
    void receive();
    void received(Platform::Bytes content, bool ended, std::error_code error);
    void sendFrame(Platform::Bytes frame, SendDone completion);
    void transmit(Platform::Bytes frame, SendDone completion);
    void cancelHere();
    void awaitReady(double timeout, std::move_only_function<void(bool)> resume);

    std::shared_ptr<Platform::TcpConnection> connection_;
    std::shared_ptr<Platform::SerialQueue> queue_;
    Platform::Bytes buffer_;
    std::optional<LineError> closed_;
    bool receiving_ = false;
    bool starting_ = false;
    bool ready_ = false;
    std::move_only_function<void(bool)> onReady_;
    std::int64_t token_ = 0;
    std::optional<Waiter> waiter_;
    std::atomic<std::int64_t> receives_ = 0;
};
