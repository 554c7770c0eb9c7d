#pragma once

#include "platform/text/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Pairing {

// Which side shows the code; the raw value travels in the link and the key-derivation transcript.
enum class Kind { mac, device };

std::string_view rawValue(Kind kind);
std::optional<Kind> kindFromRaw(std::string_view raw);

// What the scanning side needs to reach the showing side and prove it saw the code.
struct Link {
    std::string host;
    std::uint16_t port = 0;
    Platform::Bytes code;
    std::string name;
    Kind kind = Kind::mac;

    bool fromDevice() const { return kind == Kind::device; }

    // "tarnwick://pair?v=3&k=…&h=…&p=…&c=…&n=…"; empty if no text can be formed.
    std::string text() const;

    // Throws PairingError with the message the user should see.
    static Link parse(std::string_view text);
    // The same, giving nothing instead of an error.
    static std::optional<Link> from(std::string_view text);

    friend bool operator==(const Link&, const Link&) = default;
};

} // namespace Pairing
