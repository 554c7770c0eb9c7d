#pragma once

#include "platform/text/Bytes.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace Platform {

using Digest256 = std::array<std::uint8_t, 32>;

Digest256 sha256(ByteView data);
// The digest of the parts' concatenation, without building it.
Digest256 sha256(std::initializer_list<ByteView> parts);

} // namespace Platform
