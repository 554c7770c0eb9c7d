#include "protocol/Server.hpp"

#include "platform/Unicode.hpp"
#include "protocol/Ascii.hpp"
#include "protocol/Constants.hpp"
#include "protocol/RecordFields.hpp"

#include <algorithm>

namespace Pairing {
namespace {

constexpr std::size_t maxHosts = 8, maxHostCharacters = 253, maxNameCharacters = 128, maxUsernameCharacters = 64;
constexpr std::size_t maxHostKeys = 8;
constexpr std::int64_t maxPort = 65'535;

bool hasCharacters(const std::string& text, std::size_t most)
{
    if (text.empty() || !Platform::isValidUTF8(text)) return false;
    return Platform::graphemeCount(text) <= most;
}

// "^SHA256:[A-Za-z0-9+/]{43}$", matched against the whole text.
bool isFingerprint(const std::string& text)
{
    constexpr std::string_view prefix = "SHA256:";
    return text.size() == prefix.size() + 43 && text.starts_with(prefix)
        && std::all_of(text.begin() + prefix.size(), text.end(), Ascii::isBase64);
}

// 8-4-4-4-12 hexadecimal digits, either letter case.
bool isUUID(const std::string& text)
{
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != '-' : !Ascii::isHexDigit(text[i])) return false;
    }
    return true;
}

bool acceptable(const Server& server)
{
    const auto goodHost = [](const std::string& host) { return hasCharacters(host, maxHostCharacters); };
    return !server.hosts.empty() && server.hosts.size() <= maxHosts
        && std::all_of(server.hosts.begin(), server.hosts.end(), goodHost)
        && server.port >= 1 && server.port <= maxPort
        && hasCharacters(server.name, maxNameCharacters)
        && hasCharacters(server.username, maxUsernameCharacters)
        && server.hostKeys.size() <= maxHostKeys
        && std::all_of(server.hostKeys.begin(), server.hostKeys.end(), isFingerprint)
        && (!server.id || isUUID(*server.id))
        && (!server.via || isUUID(*server.via));
}

} // namespace

nlohmann::json Server::toJSON() const
{
    nlohmann::json object = {
        {"name", name}, {"hosts", hosts}, {"port", port}, {"username", username}, {"hostKeys", hostKeys},
    };
    if (pending) object["pending"] = *pending;
    if (id) object["id"] = *id;
    if (via) object["via"] = *via;
    return object;
}

std::optional<Server> Server::fromJSON(const nlohmann::json& value)
{
    if (!value.is_object()) return std::nullopt;
    auto name = RecordFields::string(value, "name");
    auto hosts = RecordFields::strings(value, "hosts");
    const auto port = RecordFields::integer(value, "port");
    auto username = RecordFields::string(value, "username");
    auto hostKeys = RecordFields::strings(value, "hostKeys");
    auto pending = RecordFields::optionalString(value, "pending");
    auto id = RecordFields::optionalString(value, "id");
    auto via = RecordFields::optionalString(value, "via");
    if (!name || !hosts || !port || !username || !hostKeys || !pending || !id || !via) return std::nullopt;
    return Server{
        .name = std::move(*name),
        .hosts = std::move(*hosts),
        .port = *port,
        .username = std::move(*username),
        .hostKeys = std::move(*hostKeys),
        .pending = std::move(*pending),
        .id = std::move(*id),
        .via = std::move(*via),
    };
}

std::optional<std::string> checkServers(const std::vector<Server>& servers)
{
    if (servers.size() > maxServers || !std::all_of(servers.begin(), servers.end(), acceptable))
        return std::string(Messages::unusableReply);
    return std::nullopt;
}

} // namespace Pairing
