#pragma once

#include "platform/text/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// Standard base64 (RFC 4648 section 4) with padding.
std::string base64Encode(ByteView bytes);

// Strict standard base64: the length must be a multiple of four, only the standard alphabet, at most
// two "=" and only at the end. Anything else (white space and line breaks included) gives nothing.
std::optional<Bytes> base64Decode(std::string_view text);

} // namespace Platform
