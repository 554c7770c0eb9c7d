/*
 * Takes one accepted connection through the responder's side of a pairing. start() reads the
 * hello, the reveal and the request in turn, each handler starting the next read, and ends in the
 * owner's opened or failed callback. After that the owner uses hold() to wait for one more line
 * and reply() to send the sealed response; replied_ and holdEnded_, shared by the two, decide what
 * that line or its absence means. Pending reads and sends keep the object alive through the shared
 * pointer they capture.
 */
#include "connections/ResponderConnection.hpp"

#include "protocol/Line.hpp"

#include <algorithm>

using Platform::bytesOf;
using Platform::textOf;

namespace {
// A read of the handshake never gets less than this, however little of the budget is left.
constexpr double shortestRead = 0.05;
} // namespace

ResponderConnection::ResponderConnection(std::shared_ptr<LineChannel> channel, Pairing::Responder responder,
                                         std::shared_ptr<Platform::SerialQueue> queue)
    : channel_(std::move(channel)), responder_(std::move(responder)), queue_(std::move(queue))
{
}

std::shared_ptr<ResponderConnection> ResponderConnection::create(std::shared_ptr<Platform::TcpConnection> connection,
                                                                 Platform::ByteView code, Pairing::Kind kind,
                                                                 std::shared_ptr<Platform::SerialQueue> queue)
{
    auto channel = LineChannel::create(std::move(connection), queue);
    // Each connection gets a newly generated private key of its own.
    Pairing::Responder responder(code, kind, Platform::X25519PrivateKey::generate());
    return std::shared_ptr<ResponderConnection>(
        new ResponderConnection(std::move(channel), std::move(responder), std::move(queue)));
}

// ---- handshake --------------------------------------------------------------------------------------

void ResponderConnection::start(double within, Handshake handshake)
{
    // Kept as a point in time so that the three reads draw on one budget: with `within` at 30, a
    // hello that takes 12 seconds leaves 18 for the reveal and the request. The cast is needed
    // because fractional seconds do not convert implicitly to the clock's own duration.
    deadline_ = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(within));
    handshake_ = std::move(handshake);
    channel_->start();
    readHandshakeLine(Pairing::handshakeLineLimit, &ResponderConnection::helloArrived);
}

void ResponderConnection::readHandshakeLine(std::int64_t limit, void (ResponderConnection::*next)(std::string))
{
    const std::chrono::duration<double> left = deadline_ - std::chrono::steady_clock::now();
    // Past the deadline `left` is negative, say -2, and the read is then given 0.05 seconds.
    channel_->readLine(limit, std::max(left.count(), shortestRead),
                       [self = shared_from_this(), next](LineChannel::ReadResult result) {
                           if (!result) return self->handshakeFailed();
                           (self.get()->*next)(textOf(*result));
                       });
}

void ResponderConnection::helloArrived(std::string line)
{
    // Worked on as a copy, so a hello that throws or whose claim is refused leaves responder_ as
    // it was.
    Pairing::Responder committed = responder_;
    std::string keyLine;
    try {
        keyLine = committed.receiveHello(line);
    } catch (const std::exception&) {
        return handshakeFailed();
    }
    // Only a hello made with the code gets this far, and nothing has been sent yet.
    if (!handshake_.claim()) return handshakeFailed();
    responder_ = std::move(committed);
    channel_->send(bytesOf(keyLine), [self = shared_from_this()](std::optional<LineError> error) {
        if (error) return self->handshakeFailed();
        self->readHandshakeLine(Pairing::handshakeLineLimit, &ResponderConnection::revealArrived);
    });
}

void ResponderConnection::revealArrived(std::string line)
{
    try {
        responder_.receiveReveal(line);
    } catch (const std::exception&) {
        return handshakeFailed();
    }
    readHandshakeLine(Pairing::boxLineLimit, &ResponderConnection::requestArrived);
}

void ResponderConnection::requestArrived(std::string line)
{
    // Declared outside the try so that opened() can be called outside it too: an exception from
    // the owner's callback is not mistaken for a request that would not open.
    std::optional<Pairing::Request> request;
    try {
        request = responder_.openRequest(line);
    } catch (const std::exception&) {
        return handshakeFailed();
    }
    // Taken out, and the rest cleared, before the call: neither callback can then be called a
    // second time, and what they captured is let go.
    auto opened = std::move(handshake_.opened);
    handshake_ = {};
    opened(std::move(*request));
}

void ResponderConnection::handshakeFailed()
{
    auto failed = std::move(handshake_.failed);
    handshake_ = {};
    if (failed) failed();
}

// ---- response and hold ------------------------------------------------------------------------------

std::string ResponderConnection::sealedResponse(const Pairing::Response& response)
{
    // A response that cannot be sealed is replaced by one carrying tooLongMessage; if that throws
    // as well, the empty string tells reply() that there is nothing to send.
    try {
        return responder_.responseLine(response);
    } catch (const std::exception&) {
    }
    try {
        return responder_.responseLine(Pairing::Response({}, tooLongMessage));
    } catch (const std::exception&) {
        return {};
    }
}

void ResponderConnection::reply(const Pairing::Response& response, std::function<void(bool)> sent)
{
    const std::string line = sealedResponse(response);
    // The hold ends without an event here, as it does on a send error below: sent(false) is the
    // owner's one report.
    if (line.empty()) {
        holdEnded_ = true;
        holdHandler_ = nullptr;
        return sent(false);
    }
    // Set before the send rather than in its completion, so a line read in between is already
    // judged as an acknowledgement.
    replied_ = true;
    channel_->send(bytesOf(line), [self = shared_from_this(), sent = std::move(sent)](std::optional<LineError> error) {
        if (error) {
            self->holdEnded_ = true;
            self->holdHandler_ = nullptr;
            return sent(false);
        }
        sent(true);
        // The wait counts from the completed send, not from the call to reply(). The weak pointer
        // keeps the timer from holding the connection alive.
        self->queue_->postAfter(self->ackSeconds_, [weak = std::weak_ptr(self)] {
            if (auto connection = weak.lock()) connection->acknowledgementDue();
        });
    });
}

void ResponderConnection::hold(std::function<void(HeldEvent)> handler)
{
    holdHandler_ = std::move(handler);
    // No time limit, since this read may start well before reply() is called and then goes on to
    // receive the acknowledgement. The channel allows one waiting read, so hold() has to come
    // after the handshake's last one.
    channel_->readLine(Pairing::boxLineLimit, std::nullopt,
                       [self = shared_from_this()](LineChannel::ReadResult result) { self->holdRead(std::move(result)); });
}

void ResponderConnection::holdRead(LineChannel::ReadResult result)
{
    // A cancelled read still completes, so one stopped by acknowledgementDue() can arrive here
    // after the hold is over.
    if (holdEnded_) return;
    if (!replied_) {
        channel_->cancel();
        return endHold(HeldEvent::gone);
    }
    auto event = HeldEvent::notAcknowledged;
    if (result) {
        try {
            responder_.openAcknowledgement(textOf(*result));
            event = HeldEvent::acknowledged;
        } catch (const std::exception&) {
        }
    }
    endHold(event);
}

void ResponderConnection::acknowledgementDue()
{
    if (holdEnded_) return;
    channel_->cancel();
    endHold(HeldEvent::notAcknowledged);
}

void ResponderConnection::endHold(HeldEvent event)
{
    holdEnded_ = true;
    // Emptied before the call, so ending the hold again, even from inside the handler, calls
    // nothing.
    if (auto handler = std::exchange(holdHandler_, nullptr)) handler(event);
}
