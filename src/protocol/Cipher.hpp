#pragma once

#include "platform/crypto/ChaChaPoly.hpp"
#include "platform/crypto/SecretBytes.hpp"
#include "platform/text/Bytes.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace Pairing {

// What a sealed message is, bound in as associated data so one kind can never pass for another.
namespace Label {
inline constexpr std::string_view request = "req";
inline constexpr std::string_view response = "res";
inline constexpr std::string_view acknowledgement = "ack";
} // namespace Label

// Largest sealed text accepted for opening: the largest message and its tag.
inline constexpr std::size_t maxSealedBytes = 65'536 + Platform::ChaChaPoly::tagBytes;

// ChaCha20-Poly1305 with counter nonces: each side counts what it sealed and opened, so no nonce travels.
// A failed call leaves the cipher exactly as it was.
struct Cipher {
    Platform::SecretBytes send;
    Platform::SecretBytes receive;
    std::uint64_t sent = 0;
    std::uint64_t received = 0;

    // Four zero bytes, then the counter as a big-endian 64-bit integer.
    static Platform::ChaChaPoly::Nonce nonce(std::uint64_t counter);

    // Unpadded base64url of ciphertext || tag. Throws PairingError for a plaintext over 65,536 bytes
    // ("too large") or when `sent` has no successor left (malformed: a counter never wraps).
    std::string seal(Platform::ByteView plaintext, std::string_view label);

    // Throws PairingError ("couldn't be opened") for text that is not base64url, decodes to fewer than 16
    // or more than 65,552 bytes, or fails authentication under this counter and label.
    Platform::Bytes open(std::string_view sealed, std::string_view label);

    friend bool operator==(const Cipher&, const Cipher&) = default;
};

} // namespace Pairing
