#pragma once

#include "platform/crypto/Sha256.hpp"
#include "platform/text/Bytes.hpp"

#include <initializer_list>

namespace Platform {

// HMAC-SHA256 (RFC 2104) of the parts' concatenation.
Digest256 hmacSHA256(ByteView key, std::initializer_list<ByteView> message);

// Constant-time check of a received MAC; a MAC of another length never verifies.
bool verifyHMACSHA256(ByteView key, std::initializer_list<ByteView> message, ByteView mac);

} // namespace Platform
