#pragma once

#include "platform/crypto/SecretBytes.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/text/Bytes.hpp"
#include "protocol/Cipher.hpp"
#include "protocol/Link.hpp"
#include "protocol/Request.hpp"
#include "protocol/Response.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Pairing {

// The handshake state of the side that shows the link, as a plain value without I/O: its owner feeds it
// each received line (without terminator) and sends the lines it returns. It moves only forward
// (new, committed, keyed, opened). Every operation checks first and commits last, so one that throws
// leaves the value exactly as it was, except that a box which opened but held an unacceptable record has
// already advanced the cipher and cannot be opened again. Every error is a PairingError.
class Responder {
public:
    Responder(Platform::ByteView code, Kind kind, Platform::X25519PrivateKey ephemeral);

    // new -> committed; returns the key line.
    std::string receiveHello(std::string_view line);
    // committed -> keyed; the matching code is known afterwards.
    void receiveReveal(std::string_view line);
    // keyed -> opened; the request the initiator sealed.
    Request openRequest(std::string_view line);
    // opened; the box line carrying the response.
    std::string responseLine(const Response& response);
    // opened; succeeds only for an acknowledgement with ok true.
    void openAcknowledgement(std::string_view line);

    // Unpadded base64url of this side's public key, as the key line carries it.
    std::string ephemeralKey() const;
    const std::optional<std::string>& matchingCode() const { return matchingCode_; }
    bool opened() const { return opened_; }

    Kind kind() const { return kind_; }
    const std::optional<Platform::Bytes>& commit() const { return commit_; }
    const std::optional<Cipher>& cipher() const { return cipher_; }

    friend bool operator==(const Responder&, const Responder&) = default;

private:
    Kind kind_;
    Platform::SecretBytes code_;
    Platform::X25519PrivateKey ephemeral_;
    std::optional<Platform::Bytes> commit_;
    std::optional<Cipher> cipher_;
    std::optional<std::string> matchingCode_;
    bool opened_ = false;
};

} // namespace Pairing
