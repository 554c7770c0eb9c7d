/*
 * Finds the account a server entry logs in as, asking ssh only when neither the entry nor its
 * destination names one. accountAskedOfSsh decides whether that is needed; entryAccount then
 * passes the arguments to the lookup, by default sshLoginAccount, which runs ssh -G and takes the
 * user from its output.
 */
#include "setup/sshconfig/Account.hpp"

#include "platform/text/Text.hpp"
#include "setup/run/Runner.hpp"
#include "setup/run/SshPrograms.hpp"
#include "setup/sshconfig/SSHConfig.hpp"

namespace PairKit {
namespace {

bool joinsAccount(const std::string& destination) { return destination.find('@') != std::string::npos; }

} // namespace

std::optional<std::string> sshLoginAccount(const std::vector<std::string>& sshArguments)
{
    // A destination that ssh would read as an option (or refuse) names no host to log in to.
    if (sshArguments.empty() || !isImportableName(sshArguments.back())) return std::nullopt;
    std::vector<std::string> arguments{"-G"};
    arguments.insert(arguments.end(), sshArguments.begin(), sshArguments.end());
    const RunResult result = run(sshPath, arguments);
    if (result.status != 0) return std::nullopt;
    return resolvedSettings(result.output).user;
}

std::optional<std::vector<std::string>> accountAskedOfSsh(const PairEntry& entry)
{
    if (entry.local == true || entry.user || !entry.ssh || entry.ssh->empty()) return std::nullopt;
    if (joinsAccount(entry.ssh->back())) return std::nullopt;
    return *entry.ssh;
}

std::optional<std::string> entryAccount(const PairEntry& entry, const std::string& loginName,
                                        const SshAccountLookup& askSsh)
{
    if (entry.local == true) return entry.user.value_or(loginName);
    if (entry.user) return entry.user;
    if (const auto asked = accountAskedOfSsh(entry)) return askSsh(*asked);
    if (!entry.ssh || entry.ssh->empty()) return std::nullopt;
    // Only destinations with an '@' get this far, since accountAskedOfSsh picks out the others:
    // admin@web gives admin, and a lone "@" leaves no pieces.
    const auto pieces = Platform::splitNonEmpty(entry.ssh->back(), '@');
    if (pieces.empty()) return std::nullopt;
    return std::string(pieces.front());
}

} // namespace PairKit
