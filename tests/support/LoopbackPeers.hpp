#pragma once

// Both handshake roles spoken over raw loopback sockets by the test thread, one line at a time, so a
// test can play a correct peer up to any point and then misbehave.

#include "protocol/Initiator.hpp"
#include "protocol/Link.hpp"
#include "protocol/Request.hpp"
#include "protocol/Responder.hpp"
#include "protocol/Response.hpp"
#include "support/Loopback.hpp"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// The scanning side: connects to 127.0.0.1:port and plays the initiator role.
class LoopbackDevice {
public:
    LoopbackDevice(std::uint16_t port, Platform::Bytes code, Pairing::Kind kind = Pairing::Kind::mac);

    RawSocket& socket() { return socket_; }
    const Pairing::Initiator& initiator() const { return initiator_; }

    void sendHello();
    // Reads the key line and sends the reveal; false when no acceptable key line came.
    bool answerKey(double seconds = 5.0);
    void sendRequest(const Pairing::Request& request);
    // The servers of the response, or the message the initiator role fails with.
    std::optional<std::expected<std::vector<Pairing::Server>, std::string>> readResponse(double seconds = 5.0);
    // The acknowledgement, sealed with the role's keys; `ok` false makes one the responder refuses.
    void sendAcknowledgement(bool ok = true);
    // hello, key, reveal and request in one go; false if the key line did not come.
    bool handshake(const Pairing::Request& request);

private:
    RawSocket socket_;
    Pairing::Initiator initiator_;
};

// The showing side of one accepted connection: plays the responder role.
class LoopbackMac {
public:
    LoopbackMac(RawSocket socket, Platform::Bytes code, Pairing::Kind kind = Pairing::Kind::mac);

    RawSocket& socket() { return socket_; }
    const Pairing::Responder& responder() const { return responder_; }

    // Reads the hello and sends the key line; false when no acceptable hello came.
    bool answerHello(double seconds = 5.0);
    bool readReveal(double seconds = 5.0);
    std::optional<Pairing::Request> readRequest(double seconds = 5.0);
    void sendResponse(const Pairing::Response& response);
    // True for an acknowledgement the role accepts.
    bool readAcknowledgement(double seconds = 5.0);
    // answerHello, readReveal and readRequest; false if any step did not succeed.
    bool handshake(double seconds = 5.0);

private:
    RawSocket socket_;
    Pairing::Responder responder_;
};

} // namespace TestSupport
