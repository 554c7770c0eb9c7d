/*
 * Holds the limits and user-facing texts that the pairing code shares. A link or response with
 * another version is refused, so changing that number cuts off devices that keep the old one.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Pairing {

// The hash labels also end in 3, but are written out and don't follow this value.
inline constexpr std::int64_t version = 3;
inline constexpr std::int64_t maxMessageBytes = 65'536;
inline constexpr std::string_view tagPattern = "^tarnwick-[a-z0-9]{8}$";
// Counted in decoded bytes; the link carries them as 43 base64url characters.
inline constexpr std::size_t codeLength = 32;

namespace Messages {
inline constexpr std::string_view malformed = "The pairing handshake was malformed.";
inline constexpr std::string_view failed = "The pairing handshake failed.";
inline constexpr std::string_view tooLarge = "That message is too large to send.";
inline constexpr std::string_view notOpened = "That message couldn't be opened with this pairing code.";
inline constexpr std::string_view codesDiffer = "The codes didn't match, so nothing was set up.";
inline constexpr std::string_view unusableReply = "The other device sent a reply Tarnwick can't use. Start pairing again.";
// Followed by the side that showed the code and a full stop.
inline constexpr std::string_view unsealedReply = "The reply wasn't sealed with this pairing code. Start pairing again on ";
} // namespace Messages

} // namespace Pairing
