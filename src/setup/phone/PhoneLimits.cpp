#include "setup/phone/PhoneLimits.hpp"

#include "platform/language/Language.hpp"
#include "setup/list/ConfigFile.hpp"

#include <algorithm>

namespace PairKit {
namespace {

using Pairing::ServerFault;
using namespace Pairing::ServerLimits;

std::string number(std::int64_t value) { return std::to_string(value); }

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
    if (!record) return i18n("needs an address and a user");
    if (const auto fault = Pairing::serverFault(*record)) return refusalWords(*fault);
    return std::nullopt;
}

std::string refusalWords(const ServerFault& fault)
{
    const bool none = fault.found == 0;
    const std::string found = number(fault.found);
    switch (fault.rule) {
    case ServerFault::Rule::hostCount:
        if (none) return i18n("the phone needs an address; this entry has none.");
        // TRANSLATORS: {count} is the phone's limit, {found} how many the entry has.
        return i18np("the phone takes at most {count} address; this entry has {found}.",
                     "the phone takes at most {count} addresses; this entry has {found}.", maxHosts, {{"found", found}});
    case ServerFault::Rule::hostCharacters:
        if (none) return i18n("the phone takes no empty address; this entry has one.");
        // TRANSLATORS: {count} is the phone's limit, {found} the length of the entry's longest address.
        return i18np("the phone takes addresses of at most {count} character; this entry has one of {found}.",
                     "the phone takes addresses of at most {count} characters; this entry has one of {found}.",
                     maxHostCharacters, {{"found", found}});
    case ServerFault::Rule::port:
        // TRANSLATORS: {most} is the highest port, {found} the entry's port.
        return i18n("the phone takes ports from 1 to {most}; this entry has {found}.",
                    {{"most", number(maxPort)}, {"found", found}});
    case ServerFault::Rule::nameCharacters:
        if (none) return i18n("the phone needs a name; this entry has none.");
        // TRANSLATORS: {count} is the phone's limit, {found} the length of the entry's name.
        return i18np("the phone takes names of at most {count} character; this entry's has {found}.",
                     "the phone takes names of at most {count} characters; this entry's has {found}.",
                     maxNameCharacters, {{"found", found}});
    case ServerFault::Rule::usernameCharacters:
        if (none) return i18n("the phone needs an account; this entry has none.");
        // TRANSLATORS: {count} is the phone's limit, {found} the length of the entry's account.
        return i18np("the phone takes accounts of at most {count} character; this entry's has {found}.",
                     "the phone takes accounts of at most {count} characters; this entry's has {found}.",
                     maxUsernameCharacters, {{"found", found}});
    case ServerFault::Rule::hostKeyCount:
        // TRANSLATORS: {count} is the phone's limit, {found} how many host keys the server has.
        return i18np("the phone takes at most {count} host key; this server has {found}.",
                     "the phone takes at most {count} host keys; this server has {found}.", maxHostKeys, {{"found", found}});
    case ServerFault::Rule::hostKeyForm:
        return i18n("the phone can't read one of its host keys.");
    case ServerFault::Rule::id:
    case ServerFault::Rule::via:
        return i18n("the phone can't read its identifier.");
    }
    return i18n("the phone can't take it.");
}

std::string shownName(const PairEntry& entry) { return entry.name.empty() ? i18n("(no name)") : entry.name; }

std::size_t phoneCount(const std::vector<PairEntry>& entries, const std::string& loginName,
                       const SshAccountLookup& askSsh)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(entries, [&](const PairEntry& entry) { return !phoneRefusal(entry, loginName, askSsh); }));
}

std::optional<std::string> tooManyForPhone(std::size_t count, ChosenIn where)
{
    if (count <= Pairing::maxServers) return std::nullopt;
    const std::string most = number(Pairing::maxServers);
    const Language::Values values{{"most", most}};
    // TRANSLATORS: {most} is the phone's limit, {count} how many servers are ticked in the window.
    if (where == ChosenIn::window) return i18np("The phone takes up to {most} servers; {count} is checked.",
                                       "The phone takes up to {most} servers; {count} are checked.", count, values);
    // TRANSLATORS: {most} is the phone's limit, {count} how many servers were chosen in the terminal.
    return i18np("The phone takes up to {most} servers; {count} is chosen.",
                 "The phone takes up to {most} servers; {count} are chosen.", count, values);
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
