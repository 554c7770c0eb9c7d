#pragma once

#include "platform/text/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Unpadded base64url: how every byte value of the protocol travels as text.
std::string base64URL(Platform::ByteView bytes);
// Accepts the base64url and the standard alphabet, with or without padding; nothing else.
std::optional<Platform::Bytes> fromBase64URL(std::string_view text);

namespace Pairing {

// `count` bytes from the system's secure generator; count must not be negative.
Platform::Bytes random(std::int64_t count);

// The comment field of an OpenSSH public key line: the third of exactly three space-separated fields.
std::optional<std::string> tag(std::string_view publicKeyLine);

} // namespace Pairing
