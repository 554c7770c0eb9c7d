#pragma once

#include "platform/crypto/Sha256.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/text/Bytes.hpp"

#include <string_view>

namespace Pairing {

namespace Labels {
inline constexpr std::string_view commitment = "tarnwick-commit-3";
inline constexpr std::string_view hello = "tarnwick-hello-3";
} // namespace Labels

// C = SHA-256("tarnwick-commit-3" || the initiator's 32 raw public-key bytes).
Platform::Digest256 commitment(Platform::ByteView initiatorPublicKey);

// M = HMAC-SHA256(code, "tarnwick-hello-3" || C): proves knowledge of the code without revealing it.
Platform::Digest256 helloMAC(Platform::ByteView commitment, Platform::ByteView code);
// Constant-time check of a received proof; a proof of another length fails.
bool verifyHelloMAC(Platform::ByteView commitment, Platform::ByteView code, Platform::ByteView proof);

// The X25519 public key carried as unpadded base64url text; throws PairingError (malformed) unless the
// text decodes to exactly 32 bytes.
Platform::X25519PublicKey agreementKey(std::string_view text);

} // namespace Pairing
