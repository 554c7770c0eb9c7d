#pragma once

#include "platform/text/Bytes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace Platform::ChaChaPoly {

// ChaCha20-Poly1305 AEAD (RFC 8439): 256-bit key, 12-byte nonce, 16-byte tag.
inline constexpr std::size_t keyBytes = 32;
inline constexpr std::size_t tagBytes = 16;
using Nonce = std::array<std::uint8_t, 12>;

// Ciphertext followed by the tag. Throws std::invalid_argument for a key of the wrong length and
// std::runtime_error if the library fails.
Bytes seal(ByteView key, const Nonce& nonce, ByteView plaintext, ByteView associatedData);

// The plaintext, or nothing when the sealed bytes are shorter than a tag or fail authentication.
std::optional<Bytes> open(ByteView key, const Nonce& nonce, ByteView sealed, ByteView associatedData);

} // namespace Platform::ChaChaPoly
