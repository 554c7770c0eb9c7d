/*
 * Holds the limits, the protocol version and the error sentences that the handshake code shares.
 */
#pragma once

#include "platform/language/Language.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Pairing {

// Sent in the hello line; a response with another number is refused.
inline constexpr std::int64_t version = 3;
// Applies to the plaintext before sealing. maxSealedBytes in Cipher.hpp repeats the number, so the
// two must change together.
inline constexpr std::int64_t maxMessageBytes = 65'536;
inline constexpr std::string_view tagPattern = "^tarnwick-[a-z0-9]{8}$";
inline constexpr std::size_t codeLength = 32;

// English, as the catalogue knows them: translated where a user is shown one.
namespace Messages {
// Also raised when an operation needs keys that have not been agreed yet.
inline constexpr const char* malformed = i18n_noop("The pairing handshake was malformed.");
inline constexpr const char* failed = i18n_noop("The pairing handshake failed.");
inline constexpr const char* tooLarge = i18n_noop("That message is too large to send.");
inline constexpr const char* notOpened = i18n_noop("That message couldn't be opened with this pairing code.");
inline constexpr const char* codesDiffer = i18n_noop("The codes didn't match, so nothing was set up.");
inline constexpr const char* unusableReply =
    i18n_noop("The other device sent a reply Tarnwick can't use. Start pairing again.");
} // namespace Messages

} // namespace Pairing
