#pragma once

#include "connections/LineChannel.hpp"
#include "platform/language/Language.hpp"
#include "platform/io/SerialQueue.hpp"
#include "platform/io/Tcp.hpp"
#include "protocol/Link.hpp"
#include "protocol/Request.hpp"
#include "protocol/Responder.hpp"
#include "protocol/Response.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// How a held connection ended.
enum class HeldEvent {
    gone,            // before any response: the device closed, the connection failed, or a line came
    acknowledged,    // after the response: a box line that the responder accepted as the acknowledgement
    notAcknowledged, // after the response: anything else, or nothing within the acknowledgement wait
};

// One accepted connection driven through the responder role. It decides nothing about the pairing:
// every outcome goes to its owner through callbacks. Every operation is called on the owner's queue and
// every callback runs there; there are no locks.
class ResponderConnection : public std::enable_shared_from_this<ResponderConnection> {
public:
    struct Handshake {
        std::function<bool()> claim;                  // the hello proved the code: may this one go on?
        std::function<void(Pairing::Request)> opened; // the device's request
        std::function<void()> failed;                 // anything else, including a refused claim
    };

    static constexpr double defaultAckSeconds = 10.0;
    // Sent to the device in English, as everything on the wire.
    static constexpr const char* tooLongMessage = i18n_noop("The list of servers was too long to send.");

    static std::shared_ptr<ResponderConnection> create(std::shared_ptr<Platform::TcpConnection> connection,
                                                       Platform::ByteView code, Pairing::Kind kind,
                                                       std::shared_ptr<Platform::SerialQueue> queue);

    const std::shared_ptr<LineChannel>& channel() const { return channel_; }
    void setAckSeconds(double seconds) { ackSeconds_ = seconds; }

    // Runs the handshake up to the opened request within `within` seconds. Exactly one of opened and
    // failed is called, once. Never cancels the channel: the owner does that when it lets go.
    void start(double within, Handshake handshake);
    // Seals and sends the response; `sent` is called once.
    void reply(const Pairing::Response& response, std::function<void(bool)> sent);
    // Waits for the connection's next line; `handler` is called at most once.
    void hold(std::function<void(HeldEvent)> handler);
    void cancel() { channel_->cancel(); }
    // Empty until the keys are derived.
    std::string matchingCode() const { return responder_.matchingCode().value_or(""); }

private:
    ResponderConnection(std::shared_ptr<LineChannel> channel, Pairing::Responder responder,
                        std::shared_ptr<Platform::SerialQueue> queue);

    void readHandshakeLine(std::int64_t limit, void (ResponderConnection::*next)(std::string));
    void helloArrived(std::string line);
    void revealArrived(std::string line);
    void requestArrived(std::string line);
    void handshakeFailed();
    std::string sealedResponse(const Pairing::Response& response);
    void holdRead(LineChannel::ReadResult result);
    void acknowledgementDue();
    void endHold(HeldEvent event);

    std::shared_ptr<LineChannel> channel_;
    Pairing::Responder responder_;
    std::shared_ptr<Platform::SerialQueue> queue_;
    std::chrono::steady_clock::time_point deadline_;
    Handshake handshake_;
    bool replied_ = false;
    bool holdEnded_ = false;
    std::function<void(HeldEvent)> holdHandler_;
    double ackSeconds_ = defaultAckSeconds;
};
