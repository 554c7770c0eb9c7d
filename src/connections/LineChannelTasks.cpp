// The channel's operations as tasks, and opening a channel to a peer.
#include "connections/LineChannel.hpp"
#include "platform/io/Task.hpp"
#include "platform/language/Language.hpp"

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
    return write(std::vector<Bytes>{std::move(data)});
}

asio::awaitable<void> LineChannel::write(std::vector<Bytes> lines)
{
    auto self = shared_from_this();
    auto sending = Platform::awaitCallback<std::optional<LineError>>(
        [self, lines = std::move(lines)](SendDone done) { self->send(lines, std::move(done)); },
        [self] { self->cancel(); });
    auto error = co_await std::move(sending);
    if (error) throw *error;
}

void LineChannel::awaitReady(double timeout, std::move_only_function<void(bool)> resume)
{
    // Whichever of readiness, closing and the time-out comes first resumes the task, once; a wait that
    // ends unready cancels the connection. The resumption is let go of as it is used, so the pending
    // time-out keeps nothing of the task alive.
    struct Wait {
        std::move_only_function<void(bool)> resume;
        void end(bool ready, Platform::TcpConnection* connection)
        {
            auto once = std::exchange(resume, nullptr);
            if (!once) return;
            if (!ready && connection) connection->cancel();
            once(ready);
        }
    };
    auto wait = std::make_shared<Wait>(Wait{std::move(resume)});
    onReady_ = [wait, connection = connection_](bool ready) { wait->end(ready, connection.get()); };
    queue_->postAfter(timeout, [weak = weak_from_this(), wait] {
        auto self = weak.lock();
        if (self && self->ready_) return;
        wait->end(false, self ? self->connection_.get() : nullptr);
    });
    if (!closed_) return startHere();
    wait->end(false, connection_.get());
}

namespace {
// Port 0 names no peer: the system would pick one.
void checkPort(std::uint16_t port)
{
    if (port == 0) throw PairingError(i18n("Invalid pairing port."));
}
} // namespace

std::shared_ptr<Platform::SerialQueue> LineChannel::outgoingQueue()
{
    if (auto own = Platform::SerialQueue::current()) return own;
    // Never released, since a channel may still be closing on it while the process exits; like every
    // queue, it is stopped at exit.
    static const auto* const shared = new std::shared_ptr(Platform::SerialQueue::make("tarnwick.pairing"));
    return *shared;
}

asio::awaitable<std::shared_ptr<LineChannel>>
LineChannel::connect(std::string host, std::uint16_t port, double timeout, PairingError unreachable)
{
    checkPort(port);
    auto connecting = connect(outgoingQueue(), std::move(host), port, timeout, std::move(unreachable));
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
            if (channel->queue_->isCurrent()) return channel->awaitReady(timeout, std::move(resume));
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
