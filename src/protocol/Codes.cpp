/*
 * Converts bytes to and from base64url by way of the standard alphabet, and supplies random bytes
 * and the comment of a public key line.
 */
#include "protocol/Codes.hpp"

#include "platform/crypto/Random.hpp"
#include "platform/text/Base64.hpp"
#include "platform/text/Text.hpp"

#include <stdexcept>

std::string base64URL(Platform::ByteView bytes)
{
    std::string text = Platform::base64Encode(bytes);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '+') out += '-';
        else if (c == '/') out += '_';
        else if (c != '=') out += c;
    }
    return out;
}

std::optional<Platform::Bytes> fromBase64URL(std::string_view text)
{
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    // Restores the padding that base64URL drops: 43 characters get one "=", 44 get none. The outer
    // % 4 keeps a complete text from gaining four.
    standard.append((4 - standard.size() % 4) % 4, '=');
    return Platform::base64Decode(standard);
}

namespace Pairing {

Platform::Bytes random(std::int64_t count)
{
    // Without this check the cast would turn -1 into an enormous size.
    if (count < 0) throw std::invalid_argument("Pairing::random: negative count");
    return Platform::randomBytes(static_cast<std::size_t>(count));
}

std::optional<std::string> tag(std::string_view publicKeyLine)
{
    const auto pieces = Platform::splitNonEmpty(publicKeyLine, ' ');
    // A comment containing a space makes four pieces and so yields nothing.
    if (pieces.size() != 3) return std::nullopt;
    return std::string(pieces[2]);
}

} // namespace Pairing
