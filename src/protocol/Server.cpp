/*
 * Converts a server record to and from JSON and checks it against the limits. fromJSON judges only
 * presence and JSON types; ranges, lengths and forms are left to serverFault, which reports the
 * first broken rule along with the value it found. checkServers applies serverFault to a whole
 * list and boils the outcome down to one message for the user. A record that came through fromJSON
 * is therefore not yet known to be within the limits.
 */
#include "protocol/Server.hpp"

#include "platform/text/Unicode.hpp"
#include "protocol/Ascii.hpp"
#include "protocol/Constants.hpp"
#include "protocol/RecordFields.hpp"

#include <algorithm>

namespace Pairing {
namespace {

using namespace ServerLimits;
using Rule = ServerFault::Rule;

// Characters (grapheme clusters) of valid UTF-8 text; nothing for text that is not.
std::optional<std::size_t> characters(const std::string& text)
{
    if (!Platform::isValidUTF8(text)) return std::nullopt;
    return Platform::graphemeCount(text);
}

// Empty text fails as well as text that is too long or not UTF-8.
bool hasCharacters(const std::string& text, std::size_t most)
{
    const auto count = characters(text);
    return count && *count >= 1 && *count <= most;
}

std::int64_t found(std::size_t count) { return static_cast<std::int64_t>(count); }

// The characters of a text found at fault; its bytes when it is not UTF-8.
std::int64_t foundCharacters(const std::string& text) { return found(characters(text).value_or(text.size())); }

// "^SHA256:[A-Za-z0-9+/]{43}$", matched against the whole text.
bool isFingerprint(const std::string& text)
{
    constexpr std::string_view prefix = "SHA256:";
    // The size, 7 + 43 = 50, is tested first, which keeps begin() + prefix.size() within the text.
    // 43 is the unpadded base64 length of a 32-byte SHA-256.
    return text.size() == prefix.size() + 43 && text.starts_with(prefix)
        && std::all_of(text.begin() + prefix.size(), text.end(), Ascii::isBase64);
}

// 8-4-4-4-12 hexadecimal digits, either letter case.
bool isUUID(const std::string& text)
{
    // 32 digits and 4 hyphens make 36; the hyphens fall at indexes 8, 13, 18 and 23.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != '-' : !Ascii::isHexDigit(text[i])) return false;
    }
    return true;
}

} // namespace

nlohmann::json Server::toJSON() const
{
    nlohmann::json object = {
        {"name", name}, {"hosts", hosts}, {"port", port}, {"username", username}, {"hostKeys", hostKeys},
    };
    // Unset fields are left out instead of written as null. fromJSON reads both as unset, so a
    // record survives the round trip either way.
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
    // For the last three, the outer optional is empty only when the field has a wrong type; an
    // absent or null field passes and leaves the member unset.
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

// The order of the checks decides which fault is reported when there are several. The second value
// is the count, length or port found, and 0 for rules about form. For text that is not UTF-8 it is
// the byte count, so a name made of the single byte FF reports 1, a number that looks within the
// limit.
std::optional<ServerFault> serverFault(const Server& server)
{
    const auto fault = [](Rule rule, std::int64_t what) { return ServerFault{rule, what}; };
    if (server.hosts.empty() || server.hosts.size() > maxHosts) return fault(Rule::hostCount, found(server.hosts.size()));
    for (const auto& host : server.hosts) {
        if (!hasCharacters(host, maxHostCharacters)) return fault(Rule::hostCharacters, foundCharacters(host));
    }
    // port is a 64-bit integer, so values such as -1 or 70000 arrive here unchanged and are
    // reported as they are.
    if (server.port < 1 || server.port > maxPort) return fault(Rule::port, server.port);
    if (!hasCharacters(server.name, maxNameCharacters)) return fault(Rule::nameCharacters, foundCharacters(server.name));
    if (!hasCharacters(server.username, maxUsernameCharacters))
        return fault(Rule::usernameCharacters, foundCharacters(server.username));
    // There is no lower bound: a server without host keys passes this check and the next.
    if (server.hostKeys.size() > maxHostKeys) return fault(Rule::hostKeyCount, found(server.hostKeys.size()));
    if (!std::all_of(server.hostKeys.begin(), server.hostKeys.end(), isFingerprint)) return fault(Rule::hostKeyForm, 0);
    if (server.id && !isUUID(*server.id)) return fault(Rule::id, 0);
    if (server.via && !isUUID(*server.via)) return fault(Rule::via, 0);
    return std::nullopt;
}

// Nothing returned means the list is acceptable, and an empty list is. The message is the same
// whichever server or rule failed.
std::optional<std::string> checkServers(const std::vector<Server>& servers)
{
    const auto faulty = [](const Server& server) { return serverFault(server).has_value(); };
    if (servers.size() > maxServers || std::any_of(servers.begin(), servers.end(), faulty))
        return i18n(Messages::unusableReply);
    return std::nullopt;
}

} // namespace Pairing
