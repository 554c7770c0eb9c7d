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

// What the device takes in one server record.
namespace ServerLimits {
inline constexpr std::size_t maxHosts = 8;
inline constexpr std::size_t maxHostCharacters = 253;
inline constexpr std::int64_t maxPort = 65'535;
inline constexpr std::size_t maxNameCharacters = 128;
inline constexpr std::size_t maxUsernameCharacters = 64;
inline constexpr std::size_t maxHostKeys = 8;
} // namespace ServerLimits

inline constexpr std::size_t maxServers = 64;

// The first rule a server record breaks, in the order the device checks them, and what the record has
// instead: the number of hosts or host keys, the port, or the characters of the text at fault (the first
// bad host's, the name's, the username's).
struct ServerFault {
    enum class Rule { hostCount, hostCharacters, port, nameCharacters, usernameCharacters, hostKeyCount, hostKeyForm, id, via };
    Rule rule;
    std::int64_t found = 0;
    friend bool operator==(const ServerFault&, const ServerFault&) = default;
};
std::optional<ServerFault> serverFault(const Server& server);

// The initiator's judgement of a received list: the "reply can't use" message, or nothing when there
// are at most maxServers and none has a fault (an empty list is acceptable).
std::optional<std::string> checkServers(const std::vector<Server>& servers);

} // namespace Pairing
