/*
 * Takes a device's key off the listed servers, then forgets the device here. revoke checks the
 * tag, builds one shell filter with removeFilter and handles each entry through forEachServer: a
 * local one goes to revokeLocally, one with ssh arguments to revokeRemote. The outcomes gather in
 * failures, and the device's ".pub" file is deleted only at the end, when no flag is set.
 */
#include "setup/Revoke.hpp"

#include "platform/Words.hpp"
#include "protocol/PublicKey.hpp"
#include "setup/ConfigFile.hpp"
#include "setup/KeyInstall.hpp"
#include "setup/LocalRevoke.hpp"
#include "setup/PairedDevices.hpp"
#include "setup/Runner.hpp"
#include "setup/SideBySide.hpp"
#include "setup/SshPrograms.hpp"
#include "setup/SshPrompting.hpp"

#include <algorithm>
#include <cstdint>

namespace PairKit {
namespace {

// Runs the removal on one server; false when the entry failed.
bool revokeRemote(const PairEntry& entry, const std::string& tag, const std::string& filter, const Prompting& prompting,
                  const Log& log)
{
    const std::string user = entry.user.value_or("");
    RunResult result;
    std::optional<std::string> reason;
    std::vector<std::string> arguments;
    if (entry.sudo == true) {
        // sudo may ask for a password, which takes a terminal, and user is pasted unquoted into
        // the shell text below, so it must be a valid account name.
        if (!prompting.inTerminal() || !isValidAccount(user)) {
            log(Platform::Words::revokeNeedsSudo(entry.name, tag));
            return false;
        }
        arguments = {"-t"};
        arguments.insert(arguments.end(), entry.ssh->begin(), entry.ssh->end());
        // The shell expands ~user to that account's home, so f names its file, not the login
        // account's.
        arguments.push_back(posixShellCommand(
            sudoCommand(promptName(entry.name), "f=$(eval echo ~" + user + ")/.ssh/authorized_keys; " + filter)));
        result = run(sshPath, arguments, std::nullopt, true);
    } else {
        const SshRun ssh = plainSshRun(entry, prompting);
        arguments = ssh.options;
        arguments.insert(arguments.end(), entry.ssh->begin(), entry.ssh->end());
        arguments.push_back(posixShellCommand("f=~/.ssh/authorized_keys; " + filter));
        result = run(sshPath, arguments, std::nullopt, false, ssh.environment);
        reason = failureReason(result.error);
    }

    if (result.status == 0) {
        log("✓ " + entry.name);
        return true;
    }
    // An unanswered password ends ssh by a signal, yet the server was never reached.
    if (result.status == 255 || passwordUnanswered(result.error)) {
        // 255 is the status ssh uses for its own errors; otherwise it passes on the remote
        // command's.
        const std::string reasonPart = reason ? " (" + *reason + ")" : "";
        log("✗ " + entry.name + ": couldn't connect" + reasonPart + ". Remove the line ending in " + tag +
            " from its authorized_keys by hand.");
    } else {
        log("✗ " + entry.name + ": couldn't edit authorized_keys (exit " + std::to_string(result.status) +
            "). Remove the line ending in " + tag + " by hand.");
    }
    return false;
}

} // namespace

std::string removeFilter(const std::string& tag)
{
    // Expects the caller to set f. grep exits with 1 when no line is left, as when the device's
    // key was the only one, so just a status above 1 is an error. cat writes into the existing
    // file instead of moving the copy over it, which keeps its owner and mode. Without a file the
    // if ends with 0, a success.
    return "if [ -f \"$f\" ]; then t=$(mktemp \"$f.XXXXXX\") || exit 1; grep -vF \" " + tag +
           "\" \"$f\" > \"$t\"; rc=$?; if [ $rc -gt 1 ]; then rm -f \"$t\"; exit 1; fi; cat \"$t\" > \"$f\" && rm -f \"$t\"; fi";
}

bool revoke(const std::string& tag, const PairConfig& config, const Prompting& prompting, const Log& log)
{
    return revoke(tag, config, prompting, log, devicesURL(), defaultLocalPaths());
}

bool revoke(const std::string& tag, const PairConfig& config, const Prompting& prompting, const Log& log,
            const std::filesystem::path& devices, const LocalPaths& paths, std::size_t jobs)
{
    // The tag goes unescaped into the shell text and a file name, so its form is checked first.
    // This is the only false; failed servers still return true.
    if (!Pairing::isDeviceTag(tag)) return false;
    const std::string filter = removeFilter(tag);
    // One flag per entry, written only by the job of that entry.
    std::vector<std::uint8_t> failures(config.servers.size(), 0);
    forEachServer(config, prompting, jobs, log, [&](std::size_t index, const Log& entryLog) {
        const PairEntry& entry = config.servers[index];
        if (entry.local == true) {
            if (const auto problem = revokeLocally(tag, paths.home)) {
                entryLog("✗ " + entry.name + ": " + *problem + ". Remove the line ending in " + tag + " by hand.");
                // A whole byte per entry, since packed bits of a bool vector couldn't be written
                // by two jobs at once without a race.
                failures[index] = 1;
            } else {
                entryLog("✓ " + entry.name);
            }
        } else if (entry.ssh && !entry.ssh->empty()) {
            failures[index] = !revokeRemote(entry, tag, filter, prompting, entryLog);
        }
    });
    // One failure keeps the ".pub" file, so pairedDevices can still list the tag.
    if (std::find(failures.begin(), failures.end(), 1) != failures.end()) {
        log("Kept in Paired Devices so you can try again.");
    } else {
        std::error_code ignored;
        std::filesystem::remove(devices / (tag + ".pub"), ignored);
    }
    return true;
}

} // namespace PairKit
