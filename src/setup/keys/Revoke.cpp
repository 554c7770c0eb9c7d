#include "setup/keys/Revoke.hpp"

#include "platform/language/Language.hpp"
#include "platform/user/UserInfo.hpp"
#include "protocol/PublicKey.hpp"
#include "setup/devices/PairedDevices.hpp"
#include "setup/keys/KeyInstall.hpp"
#include "setup/keys/KeyWords.hpp"
#include "setup/list/ConfigFile.hpp"
#include "setup/local/LocalRevoke.hpp"
#include "setup/run/Runner.hpp"
#include "setup/run/SideBySide.hpp"
#include "setup/run/SshPrograms.hpp"
#include "setup/run/SshPrompting.hpp"
#include "setup/sshconfig/Account.hpp"

#include <algorithm>
#include <cstdint>

namespace PairKit {
namespace {

// The removal through sudo, only in the terminal where sudo can ask, from the home of the account the key
// was installed for. Nothing is run when it can't be (said in the log; the entry failed).
std::optional<RunResult> removeThroughSudo(const PairEntry& entry, const std::string& tag, const std::string& filter,
                                           const Prompting& prompting, const Log& log)
{
    if (!prompting.inTerminal()) {
        log(Words::revokeNeedsSudo(entry.name, tag));
        return std::nullopt;
    }
    // The account goes into shell text: only a valid one is used.
    const auto user = entryAccount(entry, Platform::loginName());
    if (!user || !isValidAccount(*user)) {
        // TRANSLATORS: {name} is a server; {tag} names the device's key, the last word of its line.
        log("✗ " + i18n("{name}: its account isn't known. Remove the line ending in {tag} by hand.",
                        {{"name", entry.name}, {"tag", tag}}));
        return std::nullopt;
    }
    std::vector<std::string> arguments{"-t"};
    arguments.insert(arguments.end(), entry.ssh->begin(), entry.ssh->end());
    arguments.push_back(posixShellCommand(
        sudoCommand(promptName(entry.name), "f=$(eval echo ~" + *user + ")/.ssh/authorized_keys; " + filter)));
    return run(sshPath, arguments, std::nullopt, true);
}

RunResult removePlainly(const PairEntry& entry, const std::string& filter, const Prompting& prompting)
{
    const SshRun ssh = plainSshRun(entry, prompting);
    std::vector<std::string> arguments = ssh.options;
    arguments.insert(arguments.end(), entry.ssh->begin(), entry.ssh->end());
    arguments.push_back(posixShellCommand("f=~/.ssh/authorized_keys; " + filter));
    return run(sshPath, arguments, std::nullopt, false, ssh.environment);
}

std::string notConnected(const std::string& name, const std::string& tag, const std::optional<std::string>& reason)
{
    // TRANSLATORS: {name} is a server; {tag} names the device's key, the last word of its line.
    if (!reason) return i18n("{name}: couldn't connect. Remove the line ending in {tag} from its authorized_keys by hand.",
                             {{"name", name}, {"tag", tag}});
    // TRANSLATORS: as above; {reason} says why, often in ssh's own words.
    return i18n("{name}: couldn't connect ({reason}). Remove the line ending in {tag} from its authorized_keys by hand.",
                {{"name", name}, {"tag", tag}, {"reason", *reason}});
}

// Runs the removal on one server; false when the entry failed.
bool revokeRemote(const PairEntry& entry, const std::string& tag, const std::string& filter, const Prompting& prompting,
                  const Log& log)
{
    RunResult result;
    std::optional<std::string> reason;
    if (entry.sudo == true) {
        auto ran = removeThroughSudo(entry, tag, filter, prompting, log);
        if (!ran) return false;
        result = std::move(*ran);
    } else {
        result = removePlainly(entry, filter, prompting);
        reason = failureReason(result.error);
    }

    if (result.status == 0) {
        log("✓ " + entry.name);
        return true;
    }
    // An unanswered password ends ssh by a signal, yet the server was never reached.
    if (result.status == 255 || passwordUnanswered(result.error)) {
        log("✗ " + notConnected(entry.name, tag, reason));
    } else {
        // TRANSLATORS: {name} is a server; {status} is the exit status of the remote command; {tag} names the
        // device's key.
        log("✗ " + i18n("{name}: couldn't edit authorized_keys (exit {status}). Remove the line ending in {tag} by hand.",
                        {{"name", entry.name}, {"status", std::to_string(result.status)}, {"tag", tag}}));
    }
    return false;
}

} // namespace

std::string removeFilter(const std::string& tag)
{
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
    if (!Pairing::isDeviceTag(tag)) return false;
    const std::string filter = removeFilter(tag);
    // One flag per entry, written only by the job of that entry.
    std::vector<std::uint8_t> failures(config.servers.size(), 0);
    forEachServer(config, prompting, jobs, log, [&](std::size_t index, const Log& entryLog) {
        const PairEntry& entry = config.servers[index];
        if (entry.local == true) {
            if (const auto problem = revokeLocally(tag, paths.home)) {
                // TRANSLATORS: {name} is this computer's entry; {problem} says what went wrong with its file.
                entryLog("✗ " + i18n("{name}: {problem}. Remove the line ending in {tag} by hand.",
                                     {{"name", entry.name}, {"problem", *problem}, {"tag", tag}}));
                failures[index] = 1;
            } else {
                entryLog("✓ " + entry.name);
            }
        } else if (entry.ssh && !entry.ssh->empty()) {
            failures[index] = !revokeRemote(entry, tag, filter, prompting, entryLog);
        }
    });
    if (std::find(failures.begin(), failures.end(), 1) != failures.end()) {
        log(i18n("Kept in Paired Devices so you can try again."));
    } else {
        std::error_code ignored;
        std::filesystem::remove(devices / (tag + ".pub"), ignored);
    }
    return true;
}

} // namespace PairKit
