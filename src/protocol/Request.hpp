#pragma once

#include "protocol/Constants.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Pairing {

// What the initiator asks for, sealed under "req": its name and the public key it wants installed.
struct Request {
    std::int64_t v = version;
    std::string device;
    std::string publicKey;

    Request() = default;
    Request(std::string device, std::string publicKey) : device(std::move(device)), publicKey(std::move(publicKey)) {}

    // Keys "device", "publicKey", "v"; write it with Pairing::encoder.
    nlohmann::json toJSON() const;
    // Nothing unless the text is a JSON object with the fields at their types; other keys are ignored.
    // The version is not judged here.
    static std::optional<Request> decode(std::string_view text);

    friend bool operator==(const Request&, const Request&) = default;
};

} // namespace Pairing
