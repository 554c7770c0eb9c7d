#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Pairing {

inline constexpr std::int64_t version = 3;
inline constexpr std::int64_t maxMessageBytes = 65'536;
inline constexpr std::string_view tagPattern = "^tarnwick-[a-z0-9]{8}$";
inline constexpr std::size_t codeLength = 32;

namespace Messages {
inline constexpr std::string_view malformed = "The pairing handshake was malformed.";
inline constexpr std::string_view failed = "The pairing handshake failed.";
} // namespace Messages

} // namespace Pairing
