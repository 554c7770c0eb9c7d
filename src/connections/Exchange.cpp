#include "connections/Exchange.hpp"

#include "connections/LineChannel.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/io/Task.hpp"
#include "protocol/Initiator.hpp"
#include "protocol/Line.hpp"
#include "protocol/PairingError.hpp"
#include "protocol/ProtocolWords.hpp"
#include "protocol/Request.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <chrono>
#include <expected>
#include <optional>
#include <variant>

// g++ 12 pairs Asio's frame allocation (aligned_alloc behind the frame's own operator new) with the
// frame's operator delete and calls it a mismatch once both are inlined here; they do match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace asio = boost::asio;
using Platform::bytesOf;
using Platform::textOf;

namespace Pairing {

namespace {

// A key line is awaited at least this long, however little of the handshake deadline is left.
constexpr double shortestKeyRead = 0.1;

// The other side as the messages name it.
struct Peer {
    explicit Peer(const Link& link) : shower(link.kind), host(link.host) {}

    PairingError unreachable() const { return PairingError(Words::unreachable(shower)); }

    // The sentence for a transport failure before (handshake) or after the request was sent.
    PairingError sentence(const LineError& error, bool answering) const
    {
        switch (error.kind()) {
        case LineError::Kind::timeout:
            if (answering) return PairingError(Words::noAnswerInTime(shower));
            return PairingError(Words::timedOutReaching(shower, host));
        case LineError::Kind::tooLong: return PairingError(Words::sentTooMuch(shower));
        case LineError::Kind::closed:
        case LineError::Kind::failed: break;
        }
        return PairingError(Words::closedBeforeAnswering(shower));
    }

    Kind shower;
    std::string host;
};

double secondsUntil(std::chrono::steady_clock::time_point deadline)
{
    return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
}

// How the conversation on the channel's queue ended when it did not deliver servers. Kept as a value so
// that no exception object travels between tasks.
struct Failure {
    std::variant<LineError, PairingError, std::exception_ptr> error;
    bool answering = false; // the request had been sent
};

using Conversation = std::expected<std::vector<Server>, Failure>;

struct ConversationInput {
    std::shared_ptr<Platform::SerialQueue> queue; // the channel's queue, where the conversation runs
    Link link;
    Request request;
    double timeout;
    double connectTimeout;
    double handshakeAllowance;
    PairingError unreachable;
    std::function<void(std::string)> codeReady; // runs on the exchange's own executor
};

// Connecting and the steps from the hello to the acknowledgement, run on the channel's own queue so
// that no read or write waits for another thread.
asio::awaitable<Conversation> converse(ConversationInput in)
{
    std::shared_ptr<LineChannel> channel;
    std::exception_ptr connectFailure;
    try {
        auto connecting = LineChannel::connect(in.queue, in.link.host, in.link.port, in.connectTimeout, in.unreachable);
        channel = co_await std::move(connecting);
    } catch (...) {
        connectFailure = std::current_exception();
    }
    if (connectFailure) co_return std::unexpected(Failure{connectFailure});

    Initiator initiator(in.link, Platform::X25519PrivateKey::generate());
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(in.handshakeAllowance));
    bool answering = false;
    std::optional<Failure> failure;
    std::vector<Server> servers;
    try {
        auto hello = channel->write(bytesOf(initiator.helloLine()));
        co_await std::move(hello);
        auto keyRead = channel->read(handshakeLineLimit, std::max(secondsUntil(deadline), shortestKeyRead));
        const auto keyLine = co_await std::move(keyRead);
        // The reveal and the request leave together: the other side reads both on one wake-up. The code
        // is shown only once the reveal is written, never for a pairing that got no further.
        auto reveal = bytesOf(initiator.receiveKey(textOf(keyLine)));
        auto request = bytesOf(initiator.requestLine(in.request));
        auto revealAndRequest = channel->write({std::move(reveal), std::move(request)});
        co_await std::move(revealAndRequest);
        in.codeReady(initiator.matchingCode().value_or(""));
        answering = true;
        auto responseRead = channel->read(boxLineLimit, in.timeout);
        const auto responseLine = co_await std::move(responseRead);
        servers = initiator.openResponse(textOf(responseLine));

        // The servers are in hand: a lost acknowledgement only leaves the other side unsure.
        try {
            auto acknowledgement = channel->write(bytesOf(initiator.acknowledgementLine()));
            co_await std::move(acknowledgement);
        } catch (...) {
        }
    } catch (const LineError& error) {
        failure = Failure{error, answering};
    } catch (const PairingError& error) {
        failure = Failure{error, answering};
    } catch (...) {
        failure = Failure{std::current_exception(), answering};
    }
    channel->cancel();
    if (failure) co_return std::unexpected(std::move(*failure));
    co_return servers;
}

// What the exchange ends with when the conversation failed.
std::exception_ptr outcomeOf(const Failure& failure, bool taskCancelled, const Peer& peer)
{
    if (const auto* line = std::get_if<LineError>(&failure.error)) {
        // The channel was cancelled along with the task: report the cancellation, never a sentence.
        if (taskCancelled) return std::make_exception_ptr(Platform::Cancelled());
        return std::make_exception_ptr(peer.sentence(*line, failure.answering));
    }
    if (const auto* error = std::get_if<PairingError>(&failure.error)) return std::make_exception_ptr(*error);
    const auto& other = std::get<std::exception_ptr>(failure.error);
    return Platform::isCancellation(other) ? std::make_exception_ptr(Platform::Cancelled()) : other;
}

} // namespace

asio::awaitable<std::vector<Server>> exchange(Link link, std::string device, std::string publicKey,
                                              std::shared_ptr<const Confirmation> confirmation, double timeout,
                                              double connectTimeout, ExchangeCallbacks callbacks,
                                              double handshakeAllowance)
{
    const Peer peer(link);
    const auto task = co_await asio::this_coro::cancellation_state;
    const auto home = co_await asio::this_coro::executor;
    auto codeReady = [home, report = std::move(callbacks.codeReady)](std::string matchingCode) {
        if (report) asio::post(home, [report, matchingCode = std::move(matchingCode)] { report(matchingCode); });
    };
    const auto queue = LineChannel::outgoingQueue();
    ConversationInput input{queue,          link,
                            Request(std::move(device), std::move(publicKey)),
                            timeout,        connectTimeout,
                            handshakeAllowance, peer.unreachable(),
                            std::move(codeReady)};
    // The task's cancellation reaches the conversation, whose reads and writes then cancel the channel.
    auto conversation = Platform::awaitOn(queue->executor(), converse(std::move(input)));
    std::optional<Conversation> result;
    std::exception_ptr failure;
    try {
        result = co_await std::move(conversation);
        if (result->has_value()) {
            if (callbacks.replyReady) callbacks.replyReady();
            auto confirmed = confirmation->wait();
            co_await std::move(confirmed);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(Platform::isCancellation(failure) ? std::make_exception_ptr(Platform::Cancelled()) : failure);
    if (!result->has_value())
        std::rethrow_exception(outcomeOf(result->error(), task.cancelled() != asio::cancellation_type::none, peer));
    co_return std::move(**result);
}

} // namespace Pairing
