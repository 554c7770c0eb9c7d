// The channel's operations as tasks, and opening a channel to a peer.
#include "connections/LineChannel.hpp"
#include "platform/Task.hpp"

#include <boost/asio/this_coro.hpp>

namespace asio = boost::asio;
using Platform::Bytes;

asio::awaitable<Bytes> LineChannel::read(std::int64_t limit, std::optional<double> timeout)
{
    auto self = shared_from_this();
    auto reading = Platform::awaitCallback<ReadResult>(
        [self, limit, timeout](ReadDone done) { self->readLine(limit, timeout, std::move(done)); },
        [self] { self->cancel(); });
    auto result = co_await std::move(reading);
    if (!result) throw result.error();
    co_return std::move(*result);
}

asio::awaitable<void> LineChannel::write(Bytes data)
{
    auto self = shared_from_this();
    auto sending = Platform::awaitCallback<std::optional<LineError>>(
        [self, data = std::move(data)](SendDone done) mutable { self->send(std::move(data), std::move(done)); },
        [self] { self->cancel(); });
    auto error = co_await std::move(sending);
    if (error) throw *error;
}

void LineChannel::awaitReady(double timeout, std::move_only_function<void(bool)> resume)
{
    // Whichever of readiness, closing and the time-out comes first resumes the task, once.
    struct Wait {
        bool resumed = false;
        std::move_only_function<void(bool)> resume;
    };
    auto wait = std::make_shared<Wait>(Wait{false, std::move(resume)});
    onReady_ = [wait, connection = connection_](bool ready) {
        if (wait->resumed) return;
        wait->resumed = true;
        if (!ready) connection->cancel();
        wait->resume(ready);
    };
    queue_->postAfter(timeout, [weak = weak_from_this(), wait] {
        auto self = weak.lock();
        if (wait->resumed || (self && self->ready_)) return;
        wait->resumed = true;
        if (self) self->connection_->cancel();
        wait->resume(false);
    });
    if (!closed_) return startHere();
    if (!wait->resumed) {
        wait->resumed = true;
        connection_->cancel();
        wait->resume(false);
    }
}

namespace {
// Port 0 names no peer: the system would pick one.
void checkPort(std::uint16_t port)
{
    if (port == 0) throw PairingError("Invalid pairing port.");
}
} // namespace

asio::awaitable<std::shared_ptr<LineChannel>>
LineChannel::connect(std::string host, std::uint16_t port, double timeout, PairingError unreachable)
{
    checkPort(port);
    auto connecting = connect(Platform::SerialQueue::make("tarnwick.pairing"), std::move(host), port, timeout,
                              std::move(unreachable));
    co_return co_await std::move(connecting);
}

asio::awaitable<std::shared_ptr<LineChannel>>
LineChannel::connect(std::shared_ptr<Platform::SerialQueue> queue, std::string host, std::uint16_t port,
                     double timeout, PairingError unreachable)
{
    checkPort(port);
    auto channel = create(Platform::TcpConnection::to(queue, std::move(host), port), queue);
    const auto task = co_await asio::this_coro::cancellation_state;

    auto waitForReady = Platform::awaitCallback<bool>(
        [channel, timeout](std::move_only_function<void(bool)> resume) {
            channel->queue_->post([channel, timeout, resume = std::move(resume)]() mutable {
                channel->awaitReady(timeout, std::move(resume));
            });
        },
        [channel] { channel->cancel(); });
    bool ready = false;
    std::exception_ptr failure;
    try {
        ready = co_await std::move(waitForReady);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !Platform::isCancellation(failure)) std::rethrow_exception(failure);
    if (ready) co_return channel;
    channel->cancel();
    if (failure || task.cancelled() != asio::cancellation_type::none) throw Platform::Cancelled();
    throw unreachable;
}
