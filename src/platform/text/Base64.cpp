/*
 * Converts between groups of three bytes and four 6-bit symbols by way of a 24-bit number. Both
 * directions derive from the one alphabet, so they cannot disagree about a symbol.
 */
#include "platform/text/Base64.hpp"

#include <array>

namespace Platform {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time with an entry for each byte value. "=" maps to -1 like other foreign
// characters, which is how padding in the wrong place gets rejected.
constexpr std::array<int, 256> decodeTable = [] {
    std::array<int, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return table;
}();

} // namespace

std::string base64Encode(ByteView bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5, 46 and gives "TWFu".
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return out;
    // The one or two bytes left take the high positions, with zero bits below: "M" gives 19 and
    // 16, hence "TQ==".
    std::uint32_t n = bytes[i] << 16;
    if (rest == 2) n |= bytes[i + 1] << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // A non-empty text has at least four characters here, so the index size - 2 is in range.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t symbols = last ? 4 - padding : 4;
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            int value = 0;
            if (j < symbols) {
                value = decodeTable[static_cast<unsigned char>(text[i + j])];
                if (value < 0) return std::nullopt;
            }
            // Padding adds zero bits, so the shifts below hold for a short last group too.
            n = (n << 6) | static_cast<std::uint32_t>(value);
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (symbols >= 3) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (symbols == 4) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

} // namespace Platform
