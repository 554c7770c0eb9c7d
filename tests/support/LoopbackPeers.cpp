/*
 * Plays either end of the pairing handshake over a loopback socket, one line feed-terminated line
 * per message. The device's order is hello, reveal in answer to the key, request, response,
 * acknowledgement; the Mac's steps mirror it. The protocol state lives in the initiator or
 * responder object, and the methods here carry its lines to and from the socket. A missing line
 * and a line the role refuses give the same false or empty result, except in readResponse().
 */
#include "support/LoopbackPeers.hpp"

#include "platform/crypto/X25519.hpp"
#include "protocol/Encoder.hpp"
#include "protocol/Line.hpp"
#include "protocol/PairingError.hpp"

namespace TestSupport {

using namespace Pairing;

// Each device generates a new private key, so no two handshakes share one.
LoopbackDevice::LoopbackDevice(std::uint16_t port, Platform::Bytes code, Kind kind)
    : socket_(RawSocket::connectTo(port)),
      initiator_(Link{.host = "127.0.0.1", .port = port, .code = std::move(code), .name = "Mac", .kind = kind},
                 Platform::X25519PrivateKey::generate())
{
}

void LoopbackDevice::sendHello()
{
    socket_.send(initiator_.helloLine() + "\n");
}

bool LoopbackDevice::answerKey(double seconds)
{
    const auto key = socket_.readLine(seconds);
    if (!key) return false;
    try {
        socket_.send(initiator_.receiveKey(*key) + "\n");
        return true;
    } catch (const PairingError&) {
        return false;
    }
}

void LoopbackDevice::sendRequest(const Request& request)
{
    socket_.send(initiator_.requestLine(request) + "\n");
}

// The outer optional is empty when no line came in time; the inner error holds the message when a
// line came but the role refused it.
std::optional<std::expected<std::vector<Server>, std::string>> LoopbackDevice::readResponse(double seconds)
{
    const auto line = socket_.readLine(seconds);
    if (!line) return std::nullopt;
    try {
        return initiator_.openResponse(*line);
    } catch (const PairingError& error) {
        return std::unexpected(error.message());
    }
}

void LoopbackDevice::sendAcknowledgement(bool ok)
{
    if (ok) return socket_.send(initiator_.acknowledgementLine() + "\n");
    // Sealed with the role's own cipher, so the box itself opens and it is the {"ok": false}
    // inside that gets refused. value() throws if the role has no cipher yet.
    Cipher cipher = initiator_.cipher().value();
    const auto sealed = cipher.seal(Platform::bytesOf(encoder({{"ok", false}})), Label::acknowledgement);
    socket_.send(Line{.t = "box", .d = sealed}.encode() + "\n");
}

bool LoopbackDevice::handshake(const Request& request)
{
    sendHello();
    if (!answerKey()) return false;
    sendRequest(request);
    return true;
}

LoopbackMac::LoopbackMac(RawSocket socket, Platform::Bytes code, Kind kind)
    : socket_(std::move(socket)), responder_(code, kind, Platform::X25519PrivateKey::generate())
{
}

bool LoopbackMac::answerHello(double seconds)
{
    const auto hello = socket_.readLine(seconds);
    if (!hello) return false;
    try {
        socket_.send(responder_.receiveHello(*hello) + "\n");
        return true;
    } catch (const PairingError&) {
        return false;
    }
}

bool LoopbackMac::readReveal(double seconds)
{
    const auto reveal = socket_.readLine(seconds);
    if (!reveal) return false;
    try {
        responder_.receiveReveal(*reveal);
        return true;
    } catch (const PairingError&) {
        return false;
    }
}

std::optional<Request> LoopbackMac::readRequest(double seconds)
{
    const auto box = socket_.readLine(seconds);
    if (!box) return std::nullopt;
    try {
        return responder_.openRequest(*box);
    } catch (const PairingError&) {
        return std::nullopt;
    }
}

void LoopbackMac::sendResponse(const Response& response)
{
    socket_.send(responder_.responseLine(response) + "\n");
}

bool LoopbackMac::readAcknowledgement(double seconds)
{
    const auto box = socket_.readLine(seconds);
    if (!box) return false;
    try {
        responder_.openAcknowledgement(*box);
        return true;
    } catch (const PairingError&) {
        return false;
    }
}

bool LoopbackMac::handshake(double seconds)
{
    // Stops at the first step that fails. Each step has its own deadline, so with 5 seconds the
    // whole can take up to 15. The request is read but not kept.
    return answerHello(seconds) && readReveal(seconds) && readRequest(seconds).has_value();
}

} // namespace TestSupport
