/*
 * Cuts the bytes of a connection into lines and answers one read at a time. Reads, sends and
 * cancellation are carried out on the queue, which guards the shared state without a lock. A read
 * becomes the waiter, and deliver answers it from the buffer, fails it, or asks the connection for
 * more bytes; received adds those and calls deliver again. Sends go straight to the connection and
 * don't touch the buffer. The channel must be owned by a shared_ptr, since its handlers take
 * shared or weak references to it.
 */
#include "connections/LineChannel.hpp"

#include <algorithm>
#include <limits>

using Platform::Bytes;
using Platform::TcpState;

namespace {
constexpr std::uint8_t lineFeed = 0x0A;
}

LineChannel::LineChannel(std::shared_ptr<Platform::TcpConnection> connection,
                         std::shared_ptr<Platform::SerialQueue> queue)
    : connection_(std::move(connection)), queue_(std::move(queue))
{
}

std::shared_ptr<LineChannel> LineChannel::create(std::shared_ptr<Platform::TcpConnection> connection,
                                                 std::shared_ptr<Platform::SerialQueue> queue)
{
    return std::shared_ptr<LineChannel>(new LineChannel(std::move(connection), std::move(queue)));
}

void LineChannel::start()
{
    if (queue_->isCurrent()) return startHere();
    queue_->post([self = shared_from_this()] { self->startHere(); });
}

void LineChannel::startHere()
{
    // Weak: the connection keeps its handler, and the channel owns the connection.
    connection_->setStateHandler([weak = weak_from_this()](TcpState state, std::error_code error) {
        if (auto channel = weak.lock()) channel->stateChanged(state, error);
    });
    connection_->start();
}

void LineChannel::stateChanged(TcpState state, std::error_code error)
{
    switch (state) {
    case TcpState::ready:
        ready_ = true;
        // The handler is taken out before it is called, so it runs at most once even if a failure
        // or cancellation follows.
        if (auto onReady = std::exchange(onReady_, nullptr)) onReady(true);
        break;
    case TcpState::failed: close(LineError::failed(error)); break;
    case TcpState::cancelled: close(LineError::closed()); break;
    case TcpState::setup: break;
    }
}

void LineChannel::close(LineError error)
{
    // The first reason is kept: a cancelled state after a failure doesn't replace the error that
    // readers get.
    if (!closed_) closed_ = error;
    if (auto onReady = std::exchange(onReady_, nullptr)) onReady(false);
    deliver();
}

template <typename Work>
void LineChannel::startNow(Work work)
{
    // Started on the queue without a hop; an answer already at hand still arrives after the call returns.
    starting_ = true;
    work();
    starting_ = false;
}

void LineChannel::readLine(std::int64_t limit, std::optional<double> timeout, ReadDone done)
{
    if (queue_->isCurrent()) return startNow([&] { request(limit, timeout, std::move(done)); });
    queue_->post([self = shared_from_this(), limit, timeout, done = std::move(done)]() mutable {
        self->request(limit, timeout, std::move(done));
    });
}

void LineChannel::request(std::int64_t limit, std::optional<double> timeout, ReadDone done)
{
    // Only the newcomer is turned away; the read already waiting keeps its place.
    if (waiter_) return complete(std::move(done), ReadResult(std::unexpected(LineError::closed())));
    if (token_ == std::numeric_limits<std::int64_t>::max()) std::terminate();
    // Each read has its own number, so a timer left over from read 1 finds token 2 on the next
    // waiter and does nothing.
    const auto token = ++token_;
    waiter_ = Waiter{token, limit, std::move(done)};
    if (timeout) {
        queue_->postAfter(*timeout, [weak = weak_from_this(), token] {
            if (auto channel = weak.lock()) channel->timeUp(token);
        });
    }
    // The line may already be in the buffer from an earlier receive, in which case no new one is
    // started.
    deliver();
}

void LineChannel::timeUp(std::int64_t token)
{
    // Only the read that set this time-out; the channel and its bytes stay as they are.
    if (waiter_ && waiter_->token == token) finish(std::unexpected(LineError::timeout()));
}

// The order of the checks matters: a complete line is handed out before closed_ is looked at, so
// lines that arrived before the end can still be read.
void LineChannel::deliver()
{
    if (!waiter_) return;
    const auto newline = std::find(buffer_.begin(), buffer_.end(), lineFeed);
    if (newline != buffer_.end()) {
        const auto length = newline - buffer_.begin();
        // The limit leaves out the line feed: with a limit of 5, "hello" passes and a sixth byte
        // is too long. The bytes stay in the buffer after this error.
        if (length > waiter_->limit) return finish(std::unexpected(LineError::tooLong()));
        Bytes line(buffer_.begin(), newline);
        buffer_.erase(buffer_.begin(), newline + 1);
        return finish(std::move(line));
    }
    if (std::ssize(buffer_) > waiter_->limit) return finish(std::unexpected(LineError::tooLong()));
    if (closed_) return finish(std::unexpected(*closed_));
    // A receive can outlive the read that started it, as after a time-out. The next read then
    // waits for that one, so two never run together.
    if (!receiving_) receive();
}

void LineChannel::finish(ReadResult result)
{
    auto done = std::move(waiter_->done);
    // Cleared before the callback runs, so that the callback can ask for the next line without
    // being turned away.
    waiter_.reset();
    complete(std::move(done), std::move(result));
}

template <typename Done, typename Result>
void LineChannel::complete(Done done, Result result)
{
    if (!starting_) return done(std::move(result));
    queue_->post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

void LineChannel::receive()
{
    receiving_ = true;
    receives_.fetch_add(1);
    connection_->receive(receiveSize, [self = shared_from_this()](Bytes content, bool ended, std::error_code error) {
        self->received(std::move(content), ended, error);
    });
}

void LineChannel::received(Bytes content, bool ended, std::error_code error)
{
    receiving_ = false;
    // Content is stored before the end is noted, since the last bytes and the end can arrive in
    // one call.
    buffer_.insert(buffer_.end(), content.begin(), content.end());
    if (error && !closed_) closed_ = LineError::failed(error);
    if (!error && ended && !closed_) closed_ = LineError::closed();
    deliver();
}

void LineChannel::send(Bytes data, SendDone completion)
{
    data.push_back(lineFeed);
    sendFrame(std::move(data), std::move(completion));
}

void LineChannel::send(const std::vector<Bytes>& lines, SendDone completion)
{
    // All lines go out in one send: "a" and "b" become "a", line feed, "b", line feed.
    Bytes frame;
    for (const auto& line : lines) {
        frame.insert(frame.end(), line.begin(), line.end());
        frame.push_back(lineFeed);
    }
    sendFrame(std::move(frame), std::move(completion));
}

void LineChannel::sendFrame(Bytes frame, SendDone completion)
{
    if (queue_->isCurrent()) return startNow([&] { transmit(std::move(frame), std::move(completion)); });
    queue_->post([self = shared_from_this(), frame = std::move(frame), completion = std::move(completion)]() mutable {
        self->transmit(std::move(frame), std::move(completion));
    });
}

void LineChannel::transmit(Bytes frame, SendDone completion)
{
    if (closed_) return complete(std::move(completion), std::optional<LineError>(LineError::closed()));
    connection_->send(std::move(frame), [completion = std::move(completion)](std::error_code error) mutable {
        if (error)
            completion(LineError::failed(error));
        else
            completion(std::nullopt);
    });
}

void LineChannel::cancel()
{
    // Posted even when already on the queue, so no callback runs before cancel returns.
    queue_->post([self = shared_from_this()] { self->cancelHere(); });
}

void LineChannel::cancelHere()
{
    // Set before the connection is cancelled, so a read still waiting ends as closed, unless an
    // earlier reason is already recorded.
    if (!closed_) closed_ = LineError::closed();
    if (auto onReady = std::exchange(onReady_, nullptr)) onReady(false);
    connection_->cancel();
    deliver();
}
