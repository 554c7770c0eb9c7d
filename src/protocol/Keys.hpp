#pragma once

#include "platform/crypto/SecretBytes.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/text/Bytes.hpp"
#include "protocol/Link.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace Pairing {

// The two message keys and the matching code that both sides derive from one handshake.
struct Keys {
    Platform::SecretBytes i2r;   // seals initiator -> responder
    Platform::SecretBytes r2i;   // seals responder -> initiator
    std::string sas;             // matching code, "123 456"

    // Throws PairingError (failed) if the agreement fails or gives an all-zero secret. Both sides pass
    // the same commitment and the keys in responder, initiator order, so they hash the same transcript.
    static Keys derive(const Platform::X25519PrivateKey& own, const Platform::X25519PublicKey& other, Kind kind,
                       Platform::ByteView commitment, Platform::ByteView responderKey, Platform::ByteView initiatorKey,
                       Platform::ByteView code);

    // One HKDF-SHA256 output: secret as input key, code as salt, label || TH as info.
    static Platform::SecretBytes output(Platform::ByteView sharedSecret, Platform::ByteView code,
                                        const Platform::Digest256& transcriptHash, std::string_view label,
                                        std::size_t length);

    friend bool operator==(const Keys&, const Keys&) = default;
};

// The 165-byte transcript: "tarnwick-pair-3", the kind's raw value and the base64url texts of the
// commitment, the responder's key and the initiator's key, each prefixed by its 32-bit big-endian length.
Platform::Bytes transcript(Kind kind, Platform::ByteView commitment, Platform::ByteView responderKey,
                           Platform::ByteView initiatorKey);

// Eight bytes read as a big-endian integer, modulo one million, as "ddd ddd".
std::string sasText(Platform::ByteView eightBytes);

} // namespace Pairing
