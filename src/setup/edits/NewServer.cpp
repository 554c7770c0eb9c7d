#include "setup/edits/NewServer.hpp"

#include "platform/language/Language.hpp"
#include "setup/list/ConfigFile.hpp"
#include "setup/phone/PhoneLimits.hpp"

#include <cctype>

namespace PairKit {

NewServer NewServer::filledFrom(const SSHHost& host, const std::string& loginName)
{
    return {.host = host,
            .name = host.alias,
            .user = host.user.value_or(loginName),
            .addresses = host.hostName.value_or(host.alias)};
}

PairEntry NewServer::entry() const
{
    return {.name = name,
            .ssh = std::vector<std::string>{host.alias},
            .user = user,
            .hosts = splitAddresses(addresses),
            .port = entryPort(host)};
}

std::optional<std::string> fieldsProblem(const NewServer& server)
{
    if (server.host.alias.empty()) return i18n("Choose a host from ~/.ssh/config.");
    if (server.name.empty()) return i18n("The name shown on the device can't be empty.");
    if (!isValidAccount(server.user))
        // TRANSLATORS: {account} is the account as typed.
        return i18n("\"{account}\" can't be used as an account: use lower-case letters, digits, _ or -, starting "
                    "with a letter or _.",
                    {{"account", server.user}});
    if (splitAddresses(server.addresses).empty()) return i18n("Give at least one address the device tries.");
    // The phone's own limits, in the words the pairing and the server list use for them.
    if (auto refusal = phoneRefusal(server.entry(), server.user)) {
        refusal->front() = static_cast<char>(std::toupper(static_cast<unsigned char>(refusal->front())));
        return refusal;
    }
    return std::nullopt;
}

std::expected<PairEntry, std::string> entryToAdd(const PairConfig& list, const NewServer& server)
{
    if (auto problem = fieldsProblem(server)) return std::unexpected(std::move(*problem));
    // TRANSLATORS: {host} is a host of ~/.ssh/config.
    if (isListed(list, server.host))
        return std::unexpected(i18n("{host} is already in the server list.", {{"host", server.host.alias}}));
    if (hasServerNamed(list, server.name))
        return std::unexpected(i18n("There's already a server called {name}.", {{"name", server.name}}));
    return server.entry();
}

} // namespace PairKit
