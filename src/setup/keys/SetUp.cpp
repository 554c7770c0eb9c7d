#include "setup/keys/SetUp.hpp"

#include "platform/files/Files.hpp"
#include "platform/language/Language.hpp"
#include "platform/text/Text.hpp"
#include "platform/user/UserInfo.hpp"
#include "protocol/Codes.hpp"
#include "protocol/DeviceName.hpp"
#include "setup/keys/HostKeys.hpp"
#include "setup/keys/KeyInstall.hpp"
#include "setup/keys/KeyWords.hpp"
#include "setup/list/ConfigFile.hpp"
#include "setup/local/LocalSshServer.hpp"
#include "setup/local/NetworkFacts.hpp"
#include "setup/phone/PhoneLimits.hpp"
#include "setup/run/SideBySide.hpp"

#include <algorithm>

namespace PairKit {
namespace {

// One entry's record for the phone, and whether the device's key went onto its server.
struct EntrySetUp {
    Pairing::Server record;
    bool keyAdded = false;
};

struct Context {
    const std::string& line;
    const Prompting& prompting;
    const Log& log;
    const LocalPaths& paths;
};

void recordDevice(const std::filesystem::path& devices, const std::string& tag, const std::string& line)
{
    try {
        Platform::createDirectories(devices);
        Platform::writeFileAtomically(devices / (tag + ".pub"), Platform::bytesOf(line + "\n"));
    } catch (const std::exception&) {
        // The device is then not listed; the servers are still set up.
    }
}

std::string withReason(const std::string& name, const std::string& reason)
{
    // TRANSLATORS: a log line: {name} is a server of the list, {reason} a sentence saying what is wrong with it.
    return i18n("{name}: {reason}", {{"name", name}, {"reason", reason}});
}

std::string keyAdded(const std::string& name, const std::string& user)
{
    // TRANSLATORS: {name} is a server, {user} the account on it.
    return i18n("{name}: key added for {user}", {{"name", name}, {"user", user}});
}

// The key line follows on the next line of the log.
std::string notAddedAutomatically(const std::string& name, const std::string& user,
                                  const std::optional<std::string>& reason)
{
    // TRANSLATORS: {name} is a server, {user} the account on it; the key line follows on the next line.
    if (!reason) return i18n("{name}: couldn't add the key automatically. Add this line to {user}'s "
                             "~/.ssh/authorized_keys there:",
                             {{"name", name}, {"user", user}});
    // TRANSLATORS: as above; {reason} says why, often in ssh's own words.
    return i18n("{name}: couldn't add the key automatically ({reason}). Add this line to {user}'s "
                "~/.ssh/authorized_keys there:",
                {{"name", name}, {"user", user}, {"reason", *reason}});
}

// Notes for the device's user, one after the other.
std::optional<std::string> withNote(std::optional<std::string> notes, const std::string& note)
{
    return notes ? *notes + " " + note : note;
}

EntrySetUp setUpLocal(const PairEntry& entry, Pairing::Server server, const Context& context)
{
    bool added = false;
    try {
        installLocal(context.line, context.paths.home);
        added = true;
        context.log("✓ " + keyAdded(entry.name, server.username));
    } catch (const std::exception& error) {
        server.pending = Words::localKeyFailed(error.what());
        context.log("✗ " + withReason(entry.name, error.what()));
    }
    // The key stays: the user may start a server later.
    if (!localSshServerAnswers(server.port)) {
        server.pending = withNote(server.pending, Words::noSshServerNote());
        context.log("  ! " + withReason(entry.name, Words::noSshServer()));
    }
    server.hostKeys = hostKeysForPhone(localHostKeys(context.paths.hostKeyDirectory));
    return {std::move(server), added};
}

std::optional<std::string> pendingNote(const Outcome& outcome, const PairEntry& entry, const std::string& user,
                                       const Context& context)
{
    const std::string& name = entry.name;
    if (outcome.installed) {
        context.log("✓ " + keyAdded(name, user));
        return std::nullopt;
    }
    if (outcome.needsTerminal) {
        context.log(Words::sudoKeyLog(name, user, context.line));
        return Words::sudoKeyPending(name, user);
    }
    context.log("✗ " + notAddedAutomatically(name, user, outcome.reason) + "\n" + context.line);
    return Words::manualKeyPending(name, user);
}

// ssh refused the server's host key as not the one known: the phone gets the keys this computer trusts
// for it, so that it refuses the unexpected one as ssh did.
void refuseChangedKey(const PairEntry& entry, ChangedHostKey change, Pairing::Server& server, const Context& context)
{
    if (change.target.empty()) change.target = knownHostsName(server.hosts.front(), server.port);
    context.log(Words::changedHostKeyLog(entry.name, removeOldKeyCommand(change, context.paths.home)));
    server.pending = Words::changedHostKeyPending(entry.name);
    server.hostKeys = knownHostKeysIn(change.target, change.knownHosts);
    if (server.hostKeys.empty()) server.hostKeys = knownHostKeys(server.hosts.front(), server.port);
}

EntrySetUp setUpRemote(const PairEntry& entry, Pairing::Server server, const Context& context)
{
    const std::string& user = server.username;
    // TRANSLATORS: {name} is a server, {user} the account on it.
    context.log("… " + i18n("{name}: adding the key for {user}", {{"name", entry.name}, {"user", user}}));
    const Outcome outcome = installRemote(entry, user, context.line, context.prompting);
    if (outcome.changedHostKey) {
        refuseChangedKey(entry, *outcome.changedHostKey, server, context);
    } else {
        server.pending = pendingNote(outcome, entry, user, context);
        server.hostKeys = outcome.hostKeys;
    }
    if (outcome.hostKeys.empty()) {
        if (server.hostKeys.empty()) server.hostKeys = knownHostKeys(server.hosts.front(), server.port);
        context.log(server.hostKeys.empty()
                        // TRANSLATORS: {name} is a server.
                        ? "  ! " + i18n("{name}: host keys weren't read, so Tarnwick will ask you to trust the server "
                                        "the first time.",
                                        {{"name", entry.name}})
                        : Words::hostKeysFromKnownHosts(entry.name));
    }
    server.hostKeys = hostKeysForPhone(std::move(server.hostKeys));
    return {std::move(server), outcome.installed && !outcome.changedHostKey};
}

// The entry's record, or nothing after saying why the phone can't take it.
std::optional<Pairing::Server> recordFor(const PairEntry& entry, const std::vector<std::string>& localHosts,
                                         const Log& log)
{
    auto record = deviceRecord(entry, localHosts, Platform::loginName());
    if (!record) {
        // TRANSLATORS: {name} is a server of the list.
        log("✗ " + i18n("{name}: needs an address and a user; skipped", {{"name", shownName(entry)}}));
        return std::nullopt;
    }
    if (const auto fault = Pairing::serverFault(*record)) {
        log("✗ " + withReason(shownName(entry), refusalWords(*fault)));
        return std::nullopt;
    }
    return record;
}

// This computer's addresses for a local entry without hosts of its own: asked once per run, and only then.
std::vector<std::string> localHostsFor(const PairConfig& config, const std::string& lan)
{
    const bool needed = std::ranges::any_of(config.servers, [](const PairEntry& e) { return e.local == true && !e.hosts; });
    if (!needed) return {};
    std::vector<std::string> hosts{lan};
    // The user may have put the Tailscale address itself in the link.
    if (const auto tailscale = tailscaleAddress(); tailscale && *tailscale != lan) hosts.push_back(*tailscale);
    return hosts;
}

} // namespace

LocalPaths defaultLocalPaths() { return LocalPaths{.home = home()}; }

SetUpResult setUp(const Pairing::Request& request, const PairConfig& config, const std::string& lan,
                  const Prompting& prompting, const std::filesystem::path& devices, const Log& log)
{
    return setUp(request, config, lan, prompting, devices, log, defaultLocalPaths());
}

SetUpResult setUp(const Pairing::Request& request, const PairConfig& config, const std::string& lan,
                  const Prompting& prompting, const std::filesystem::path& devices, const Log& log,
                  const LocalPaths& paths, std::size_t jobs)
{
    const std::string& line = request.publicKey;
    const std::string tag = Pairing::tag(line).value_or("tarnwick");
    // TRANSLATORS: {device} is the device's name, {tag} names its key.
    log(i18n("Pairing {device} ({tag}).", {{"device", Pairing::cleaned(request.device)}, {"tag", tag}}));
    recordDevice(devices, tag, line);

    const std::vector<std::string> localHosts = localHostsFor(config, lan);
    std::vector<std::optional<EntrySetUp>> results(config.servers.size());
    forEachServer(config, prompting, jobs, log, [&](std::size_t index, const Log& entryLog) {
        const PairEntry& entry = config.servers[index];
        auto record = recordFor(entry, localHosts, entryLog);
        if (!record) return;
        const Context context{line, prompting, entryLog, paths};
        results[index] = entry.local == true ? setUpLocal(entry, std::move(*record), context)
                                             : setUpRemote(entry, std::move(*record), context);
    });
    SetUpResult done;
    for (auto& result : results) {
        done.keyAdded.push_back(result && result->keyAdded);
        if (result) done.servers.push_back(std::move(result->record));
    }
    return done;
}

} // namespace PairKit
