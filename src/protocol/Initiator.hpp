#pragma once

#include "platform/crypto/X25519.hpp"
#include "protocol/Cipher.hpp"
#include "protocol/Link.hpp"
#include "protocol/Request.hpp"
#include "protocol/Server.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Pairing {

// The handshake state of the side that scanned the link, as a plain value without I/O. Before keys only
// helloLine and receiveKey are useful; once keyed the exchange calls requestLine, openResponse and
// acknowledgementLine once each. An operation that throws leaves the value as it was, except that a
// response box that opened has advanced the cipher even when its content is refused. Every error is a
// PairingError.
class Initiator {
public:
    Initiator(Link link, Platform::X25519PrivateKey ephemeral);

    // The same bytes on every call.
    std::string helloLine() const;
    // before keys -> keyed; returns the reveal line. The matching code is known afterwards.
    std::string receiveKey(std::string_view line);
    // keyed; the box line carrying the request.
    std::string requestLine(const Request& request);
    // keyed; the servers of an acceptable response. A response carrying an error fails with that text.
    std::vector<Server> openResponse(std::string_view line);
    // keyed; the box line carrying {"ok":true}.
    std::string acknowledgementLine();

    const std::optional<std::string>& matchingCode() const { return matchingCode_; }
    const Link& link() const { return link_; }
    const std::optional<Cipher>& cipher() const { return cipher_; }

    friend bool operator==(const Initiator&, const Initiator&) = default;

private:
    Link link_;
    Platform::X25519PrivateKey ephemeral_;
    std::optional<Cipher> cipher_;
    std::optional<std::string> matchingCode_;
};

} // namespace Pairing
