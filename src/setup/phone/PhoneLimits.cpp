#include "setup/phone/PhoneLimits.hpp"

#include "setup/list/ConfigFile.hpp"

#include <algorithm>

namespace PairKit {
namespace {

using Pairing::ServerFault;
using namespace Pairing::ServerLimits;

std::string number(std::int64_t value) { return std::to_string(value); }

// "the phone needs {one}; this entry has none." when nothing was found, else `limit`.
std::string needsOr(const ServerFault& fault, const std::string& one, const std::string& limit)
{
    return fault.found == 0 ? "the phone needs " + one + "; this entry has none." : limit;
}

std::string charactersOf(std::size_t most) { return "of at most " + number(static_cast<std::int64_t>(most)) + " characters"; }

} // namespace

std::optional<Pairing::Server> deviceRecord(const PairEntry& entry, const std::vector<std::string>& localHosts,
                                            const std::string& loginName, const SshAccountLookup& askSsh)
{
    const bool local = entry.local == true;
    // A remote entry without an address is refused before ssh is asked anything.
    if (!local && (!entry.hosts || entry.hosts->empty())) return std::nullopt;
    const auto user = entryAccount(entry, loginName, askSsh);
    // Only a remote account goes into shell text (sudo); this computer's is the phone's to judge.
    if (!user || (!local && !isValidAccount(*user))) return std::nullopt;
    return Pairing::Server{.name = entry.name, .hosts = local ? entry.hosts.value_or(localHosts) : *entry.hosts,
                           .port = entry.port.value_or(22), .username = *user};
}

std::optional<std::string> phoneRefusal(const PairEntry& entry, const std::string& loginName,
                                        const SshAccountLookup& askSsh)
{
    // This computer's own addresses always fit; any stands for them here.
    const auto record = deviceRecord(entry, {"127.0.0.1"}, loginName, askSsh);
    if (!record) return "needs an address and a user";
    if (const auto fault = Pairing::serverFault(*record)) return refusalWords(*fault);
    return std::nullopt;
}

std::string refusalWords(const ServerFault& fault)
{
    const std::string found = number(fault.found);
    switch (fault.rule) {
    case ServerFault::Rule::hostCount:
        return needsOr(fault, "an address", "the phone takes at most " + number(maxHosts) + " addresses; this entry has " + found + ".");
    case ServerFault::Rule::hostCharacters:
        if (fault.found == 0) return "the phone takes no empty address; this entry has one.";
        return "the phone takes addresses " + charactersOf(maxHostCharacters) + "; this entry has one of " + found + ".";
    case ServerFault::Rule::port:
        return "the phone takes ports from 1 to " + number(maxPort) + "; this entry has " + found + ".";
    case ServerFault::Rule::nameCharacters:
        return needsOr(fault, "a name", "the phone takes names " + charactersOf(maxNameCharacters) + "; this entry's has " + found + ".");
    case ServerFault::Rule::usernameCharacters:
        return needsOr(fault, "an account", "the phone takes accounts " + charactersOf(maxUsernameCharacters) + "; this entry's has " + found + ".");
    case ServerFault::Rule::hostKeyCount:
        return "the phone takes at most " + number(maxHostKeys) + " host keys; this server has " + found + ".";
    case ServerFault::Rule::hostKeyForm:
        return "the phone can't read one of its host keys.";
    case ServerFault::Rule::id:
    case ServerFault::Rule::via:
        return "the phone can't read its identifier.";
    }
    return "the phone can't take it.";
}

std::string shownName(const PairEntry& entry) { return entry.name.empty() ? "(no name)" : entry.name; }

std::size_t phoneCount(const std::vector<PairEntry>& entries, const std::string& loginName,
                       const SshAccountLookup& askSsh)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(entries, [&](const PairEntry& entry) { return !phoneRefusal(entry, loginName, askSsh); }));
}

std::optional<std::string> tooManyForPhone(std::size_t count, std::string_view how)
{
    if (count <= Pairing::maxServers) return std::nullopt;
    return "The phone takes up to " + number(Pairing::maxServers) + " servers; " + number(count) + " are " +
           std::string(how) + ".";
}

std::vector<std::string> hostKeysForPhone(std::vector<std::string> fingerprints)
{
    if (fingerprints.size() <= maxHostKeys) return fingerprints;
    std::vector<std::string> kept;
    for (auto& fingerprint : fingerprints) {
        if (kept.size() < maxHostKeys && std::ranges::find(kept, fingerprint) == kept.end()) kept.push_back(std::move(fingerprint));
    }
    return kept;
}

} // namespace PairKit
