#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Pairing {

// Largest accepted lines, terminator excluded.
inline constexpr std::int64_t handshakeLineLimit = 512;   // hello, key, reveal
inline constexpr std::int64_t boxLineLimit = 98'304;      // box

namespace LineType {
inline constexpr std::string_view hello = "hello";
inline constexpr std::string_view key = "key";
inline constexpr std::string_view reveal = "reveal";
inline constexpr std::string_view box = "box";
} // namespace LineType

// One line of the handshake: a compact JSON object with single-letter keys.
struct Line {
    std::string t;
    std::optional<std::int64_t> v = {};
    std::optional<std::string> commit = {};
    std::optional<std::string> m = {};
    std::optional<std::string> e = {};
    std::optional<std::string> d = {};

    // Compact, sorted keys, absent fields omitted; empty if the encoder fails.
    std::string encode() const;

    // Throws PairingError (malformed) for a line over `limit` bytes (checked before parsing), bytes
    // that are not a line object, or a type other than `expectedType`. Null fields count as absent.
    static Line decode(std::string_view bytes, std::string_view expectedType, std::int64_t limit);

    friend bool operator==(const Line&, const Line&) = default;
};

} // namespace Pairing
