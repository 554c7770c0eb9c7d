/*
 * Adds a device's public key to the configured servers and builds the records the device will
 * receive. setUp notes the device on disk, then runs setUpLocal or setUpRemote for each entry,
 * possibly side by side, and gathers the results in configuration order. A key that couldn't be
 * installed doesn't drop its server: the record carries a pending text instead. Only a remote
 * entry without a usable address or account is left out.
 */
#include "setup/SetUp.hpp"

#include "platform/Files.hpp"
#include "platform/Text.hpp"
#include "platform/UserInfo.hpp"
#include "platform/Words.hpp"
#include "protocol/Codes.hpp"
#include "protocol/DeviceName.hpp"
#include "setup/ConfigFile.hpp"
#include "setup/HostKeys.hpp"
#include "setup/KeyInstall.hpp"
#include "setup/NetworkFacts.hpp"
#include "setup/SideBySide.hpp"

namespace PairKit {
namespace {

// Holds references only, so it must not outlive the call that built it. setUp makes one per entry
// because the log differs for each.
struct Context {
    const std::string& line;
    const std::string& lan;
    const Prompting& prompting;
    const Log& log;
    const LocalPaths& paths;
};

void recordDevice(const std::filesystem::path& devices, const std::string& tag, const std::string& line)
{
    try {
        Platform::createDirectories(devices);
        // Named by tag, so pairing again under the same tag replaces the file; the atomic write
        // keeps a reader from seeing half a key.
        Platform::writeFileAtomically(devices / (tag + ".pub"), Platform::bytesOf(line + "\n"));
    } catch (const std::exception&) {
        // The device is then not listed; the servers are still set up.
    }
}

Pairing::Server setUpLocal(const PairEntry& entry, const Context& context)
{
    const std::string user = entry.user.value_or(Platform::loginName());
    Pairing::Server server{.name = entry.name, .port = entry.port.value_or(22), .username = user};
    if (entry.hosts) {
        server.hosts = *entry.hosts;
    } else {
        server.hosts = {context.lan};
        // The user may have put the Tailscale address itself in the link.
        if (const auto tailscale = tailscaleAddress(); tailscale && *tailscale != context.lan) server.hosts.push_back(*tailscale);
    }
    try {
        installLocal(context.line, context.paths.home);
        context.log("✓ " + entry.name + ": key added for " + user);
    } catch (const std::exception& error) {
        // The failure is kept in the record and not thrown on, so the host keys are still read and
        // the server still reaches the device.
        server.pending = Platform::Words::localKeyFailed(error.what());
        context.log("✗ " + entry.name + ": " + error.what());
    }
    server.hostKeys = localHostKeys(context.paths.hostKeyDirectory);
    return server;
}

// Returns what the user still has to do, or nothing when the key is in place. The log gets the key
// line itself to paste, as the user reads it at this computer.
std::optional<std::string> pendingNote(const Outcome& outcome, const PairEntry& entry, const std::string& user,
                                       const Context& context)
{
    const std::string& name = entry.name;
    if (outcome.installed) {
        context.log("✓ " + name + ": key added for " + user);
        return std::nullopt;
    }
    if (outcome.needsTerminal) {
        context.log(Platform::Words::sudoKeyLog(name, user, context.line));
        return Platform::Words::sudoKeyPending(name, user);
    }
    const std::string reasonPart = outcome.reason ? " (" + *outcome.reason + ")" : "";
    context.log("✗ " + name + ": couldn't add the key automatically" + reasonPart + ". Add this line to " + user +
                "'s ~/.ssh/authorized_keys there:\n" + context.line);
    return Platform::Words::manualKeyPending(name, user);
}

std::optional<Pairing::Server> setUpRemote(const PairEntry& entry, const Context& context)
{
    const auto user = remoteAccount(entry);
    // Past this check hosts has at least one element, which the front() call below depends on.
    if (!entry.hosts || entry.hosts->empty() || !user || !isValidAccount(*user)) {
        context.log("✗ " + entry.name + ": needs an address and a user; skipped");
        return std::nullopt;
    }
    Pairing::Server server{.name = entry.name, .hosts = *entry.hosts, .port = entry.port.value_or(22), .username = *user};
    context.log("… " + entry.name + ": adding the key for " + *user);
    const Outcome outcome = installRemote(entry, *user, context.line, context.prompting);
    server.pending = pendingNote(outcome, entry, *user, context);

    server.hostKeys = outcome.hostKeys;
    if (server.hostKeys.empty()) {
        // Falls back to the keys already known for the first address when the install run brought
        // none back; if that is empty too, the record goes out without host keys.
        server.hostKeys = knownHostKeys(server.hosts.front(), server.port);
        context.log(server.hostKeys.empty()
                        ? "  ! " + entry.name + ": host keys weren't read, so Tarnwick will ask you to trust the server the first time."
                        : Platform::Words::hostKeysFromKnownHosts(entry.name));
    }
    return server;
}

} // namespace

LocalPaths defaultLocalPaths() { return LocalPaths{.home = home()}; }

std::optional<std::string> remoteAccount(const PairEntry& entry)
{
    if (entry.user) return entry.user;
    if (!entry.ssh || entry.ssh->empty()) return std::nullopt;
    const auto pieces = Platform::splitNonEmpty(entry.ssh->back(), '@');
    if (pieces.empty()) return std::nullopt;
    return std::string(pieces.front());
}

std::vector<Pairing::Server> setUp(const Pairing::Request& request, const PairConfig& config, const std::string& lan,
                                   const Prompting& prompting, const std::filesystem::path& devices, const Log& log)
{
    return setUp(request, config, lan, prompting, devices, log, defaultLocalPaths());
}

std::vector<Pairing::Server> setUp(const Pairing::Request& request, const PairConfig& config, const std::string& lan,
                                   const Prompting& prompting, const std::filesystem::path& devices, const Log& log,
                                   const LocalPaths& paths, std::size_t jobs)
{
    const std::string& line = request.publicKey;
    // A key without a tag is logged and recorded under this fallback, in tarnwick.pub.
    const std::string tag = Pairing::tag(line).value_or("tarnwick");
    log("Pairing " + Pairing::cleaned(request.device) + " (" + tag + ").");
    // Done before the servers, so the device is on record even if no key can be installed.
    recordDevice(devices, tag, line);

    // One slot per entry, each written only by its own index: parallel runs don't share an
    // element, and the order stays that of the configuration whichever finishes first.
    std::vector<std::optional<Pairing::Server>> results(config.servers.size());
    forEachServer(config, prompting, jobs, log, [&](std::size_t index, const Log& entryLog) {
        const PairEntry& entry = config.servers[index];
        const Context context{line, lan, prompting, entryLog, paths};
        results[index] = entry.local == true ? setUpLocal(entry, context) : setUpRemote(entry, context);
    });
    std::vector<Pairing::Server> servers;
    // Skipped entries left their slot empty. With three entries and the second skipped, the list
    // is the first and third, so positions here no longer match those in config.servers.
    for (auto& result : results) {
        if (result) servers.push_back(std::move(*result));
    }
    return servers;
}

} // namespace PairKit
