#include "connections/Exchange.hpp"

#include "connections/LineChannel.hpp"
#include "platform/Task.hpp"
#include "platform/X25519.hpp"
#include "protocol/Initiator.hpp"
#include "protocol/Line.hpp"
#include "protocol/PairingError.hpp"
#include "protocol/Request.hpp"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace asio = boost::asio;
using Platform::bytesOf;
using Platform::textOf;

namespace Pairing {

namespace {

// A key line is awaited at least this long, however little of the handshake deadline is left.
constexpr double shortestKeyRead = 0.1;

// The other side as the messages name it.
struct Peer {
    explicit Peer(const Link& link)
        : name(link.kind == Kind::device ? "the other device" : "the Mac"), host(link.host)
    {
        title = name;
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    }

    PairingError unreachable() const
    {
        return PairingError("Couldn't reach " + name +
                            ". Make sure both devices are on the same Wi-Fi and that Tarnwick may use the local "
                            "network (Settings, then Tarnwick, then Local Network).");
    }

    // The sentence for a transport failure before (handshake) or after the request was sent.
    PairingError sentence(const LineError& error, bool answering) const
    {
        switch (error.kind()) {
        case LineError::Kind::timeout:
            if (answering) return PairingError(title + " didn't answer in time. Check its screen.");
            return PairingError("Timed out reaching " + host + ". Make sure this device is on the same network as " +
                                name + " and that Tarnwick may use the local network.");
        case LineError::Kind::tooLong: return PairingError(title + " sent something too large.");
        case LineError::Kind::closed:
        case LineError::Kind::failed: break;
        }
        return PairingError(title + " closed the connection before answering. Check its screen.");
    }

    std::string name;
    std::string title;
    std::string host;
};

double secondsUntil(std::chrono::steady_clock::time_point deadline)
{
    return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
}

// What the exchange ends with when a step failed.
std::exception_ptr outcomeOf(const std::exception_ptr& failure, bool taskCancelled, bool answering, const Peer& peer)
{
    try {
        std::rethrow_exception(failure);
    } catch (const LineError& error) {
        // The channel was cancelled along with the task: report the cancellation, never a sentence.
        if (taskCancelled) return std::make_exception_ptr(Platform::Cancelled());
        return std::make_exception_ptr(peer.sentence(error, answering));
    } catch (...) {
        if (Platform::isCancellation(failure)) return std::make_exception_ptr(Platform::Cancelled());
        return failure;
    }
}

} // namespace

asio::awaitable<std::vector<Server>> exchange(Link link, std::string device, std::string publicKey,
                                              std::shared_ptr<const Confirmation> confirmation, double timeout,
                                              double connectTimeout, ExchangeCallbacks callbacks,
                                              double handshakeAllowance)
{
    const Peer peer(link);
    auto connecting = LineChannel::connect(link.host, link.port, connectTimeout, peer.unreachable());
    const auto channel = co_await std::move(connecting);
    // From here each read and write of the channel cancels the channel when the task is cancelled.
    const auto task = co_await asio::this_coro::cancellation_state;

    Initiator initiator(link, Platform::X25519PrivateKey::generate());
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(handshakeAllowance));
    std::vector<Server> servers;
    bool answering = false;
    std::exception_ptr failure;
    try {
        auto hello = channel->write(bytesOf(initiator.helloLine()));
        co_await std::move(hello);
        auto keyRead = channel->read(handshakeLineLimit, std::max(secondsUntil(deadline), shortestKeyRead));
        const auto keyLine = co_await std::move(keyRead);
        auto reveal = channel->write(bytesOf(initiator.receiveKey(textOf(keyLine))));
        co_await std::move(reveal);
        if (callbacks.codeReady) callbacks.codeReady(initiator.matchingCode().value_or(""));

        auto request = channel->write(bytesOf(initiator.requestLine(Request(device, publicKey))));
        co_await std::move(request);
        answering = true;
        auto responseRead = channel->read(boxLineLimit, timeout);
        const auto responseLine = co_await std::move(responseRead);
        servers = initiator.openResponse(textOf(responseLine));

        // The servers are in hand: a lost acknowledgement only leaves the other side unsure.
        std::exception_ptr ignored;
        try {
            auto acknowledgement = channel->write(bytesOf(initiator.acknowledgementLine()));
            co_await std::move(acknowledgement);
        } catch (...) {
            ignored = std::current_exception();
        }
        channel->cancel();
        if (callbacks.replyReady) callbacks.replyReady();
        auto confirmed = confirmation->wait();
        co_await std::move(confirmed);
    } catch (...) {
        failure = std::current_exception();
    }
    channel->cancel();
    if (failure)
        std::rethrow_exception(outcomeOf(failure, task.cancelled() != asio::cancellation_type::none, answering, peer));
    co_return servers;
}

} // namespace Pairing
