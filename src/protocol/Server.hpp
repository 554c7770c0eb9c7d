#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pairing {

// One server the device may now sign in to.
struct Server {
    std::string name;
    std::vector<std::string> hosts = {};
    std::int64_t port = 22;
    std::string username;
    std::vector<std::string> hostKeys = {}; // "SHA256:" fingerprints
    std::optional<std::string> pending = {};
    std::optional<std::string> id = {};  // UUID text
    std::optional<std::string> via = {}; // UUID text

    // Sorted keys; absent optional fields are omitted.
    nlohmann::json toJSON() const;
    // Nothing unless required fields are present at their types; optional fields may be null or absent.
    static std::optional<Server> fromJSON(const nlohmann::json& value);

    friend bool operator==(const Server&, const Server&) = default;
};

// The initiator's judgement of a received list: the "reply can't use" message, or nothing when every
// entry keeps within the limits (an empty list is acceptable).
std::optional<std::string> checkServers(const std::vector<Server>& servers);

inline constexpr std::size_t maxServers = 64;

} // namespace Pairing
