/*
 * Runs the showing side of the handshake, one received line at a time. receiveHello stores the
 * initiator's commitment and answers with this side's key, receiveReveal checks the revealed key
 * against that commitment and derives the cipher, and the later calls open or seal boxes with it.
 * The members commit_, cipher_ and opened_ record how far the exchange has come, and each step
 * refuses to run out of turn.
 */
#include "protocol/Responder.hpp"

#include "protocol/Acknowledgement.hpp"
#include "protocol/Box.hpp"
#include "protocol/Codes.hpp"
#include "protocol/Constants.hpp"
#include "protocol/KeyAgreement.hpp"
#include "protocol/Keys.hpp"
#include "protocol/Line.hpp"
#include "protocol/PairingError.hpp"

#include <algorithm>

namespace Pairing {
namespace {

[[noreturn]] void malformed() { throw PairingError(i18n(Messages::malformed)); }

constexpr std::size_t commitmentBytes = 32;

} // namespace

Responder::Responder(Platform::ByteView code, Kind kind, Platform::X25519PrivateKey ephemeral)
    : kind_(kind), code_(code), ephemeral_(std::move(ephemeral))
{
}

std::string Responder::ephemeralKey() const { return base64URL(ephemeral_.publicKey().raw); }

std::string Responder::receiveHello(std::string_view bytes)
{
    const Line hello = Line::decode(bytes, LineType::hello, handshakeLineLimit);
    // v is an optional, so a hello without a version compares unequal and is refused as well.
    if (hello.v != version || !hello.commit) malformed();
    auto received = fromBase64URL(*hello.commit);
    if (!received || received->size() != commitmentBytes) malformed();
    if (commit_) malformed();
    if (!hello.m) malformed();
    const auto proof = fromBase64URL(*hello.m);
    if (!proof || !verifyHelloMAC(*received, code_.view(), *proof)) malformed();

    // Built before commit_ is set, so an exception here leaves the state new.
    std::string keyLine = Line{.t = std::string(LineType::key), .e = ephemeralKey()}.encode();
    commit_ = std::move(*received);
    return keyLine;
}

void Responder::receiveReveal(std::string_view bytes)
{
    const Line reveal = Line::decode(bytes, LineType::reveal, handshakeLineLimit);
    if (!commit_ || cipher_ || !reveal.e) malformed();
    const auto initiatorKey = agreementKey(*reveal.e);
    const auto expected = commitment(initiatorKey.raw);
    // The initiator had to commit to its key before it was sent this side's key, so a key picked
    // afterwards does not match. The comparison covers the lengths too.
    if (!std::equal(expected.begin(), expected.end(), commit_->begin(), commit_->end())) malformed();
    Keys keys = Keys::derive(ephemeral_, initiatorKey, kind_, *commit_, ephemeral_.publicKey().raw, initiatorKey.raw,
                             code_.view());

    // This side is the responder, so it sends with r2i and receives with i2r; swapped, neither
    // side could open the other's boxes. Setting cipher_ also bars a second reveal.
    cipher_ = Cipher{.send = std::move(keys.r2i), .receive = std::move(keys.i2r)};
    matchingCode_ = std::move(keys.sas);
}

Request Responder::openRequest(std::string_view bytes)
{
    if (!cipher_ || opened_) malformed();
    const std::string sealed = Box::sealedText(bytes);
    // Opening works on a copy, so a box that fails to open leaves cipher_ where it was and a
    // proper one can still follow.
    Cipher working = *cipher_;
    const Platform::Bytes plaintext = working.open(sealed, Label::request);
    // The box opened: from here on it can never be opened again, whatever it holds.
    *cipher_ = std::move(working);
    auto request = Request::decode(Platform::textOf(plaintext));
    if (!request || request->v != version) malformed();
    opened_ = true;
    return std::move(*request);
}

std::string Responder::responseLine(const Response& response)
{
    if (!cipher_ || !opened_) malformed();
    const std::string text = Box::recordText(response.toJSON());
    Cipher working = *cipher_;
    // The line is complete before the advanced copy is stored, so a failure in sealing or framing
    // does not move cipher_.
    std::string line = Box::line(working.seal(Platform::bytesOf(text), Label::response));
    *cipher_ = std::move(working);
    return line;
}

void Responder::openAcknowledgement(std::string_view bytes)
{
    if (!cipher_ || !opened_) malformed();
    const std::string sealed = Box::sealedText(bytes);
    Cipher working = *cipher_;
    const Platform::Bytes plaintext = working.open(sealed, Label::acknowledgement);
    *cipher_ = std::move(working);
    // Judged only after the cipher was stored, so an acknowledgement that is unreadable or not ok
    // is refused yet still used up.
    const auto acknowledgement = Acknowledgement::decode(Platform::textOf(plaintext));
    if (!acknowledgement || !acknowledgement->ok) malformed();
}

} // namespace Pairing
