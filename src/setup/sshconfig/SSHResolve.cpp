// What ssh itself makes of a host alias, asked from `ssh -G`.
#include "setup/sshconfig/SSHConfig.hpp"

#include "platform/text/Text.hpp"
#include "platform/user/UserInfo.hpp"
#include "setup/run/Runner.hpp"
#include "setup/run/SshPrograms.hpp"

#include <system_error>

namespace PairKit {
namespace {

// Whether ssh reads `file` by itself: then no -F is given, so that ssh also reads the system-wide
// configuration, as it does when it later connects to the host.
bool isSshsOwnConfig(const std::filesystem::path& file)
{
    const std::filesystem::path own = Platform::accountHomeDirectory() / ".ssh" / "config";
    std::error_code error;
    return !own.empty() && std::filesystem::equivalent(file, own, error) && !error;
}

} // namespace

SSHSettings resolvedSettings(std::string_view output)
{
    SSHSettings settings;
    for (const std::string_view line : Platform::splitLines(output)) {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos || space + 1 == line.size()) continue;
        const std::string_view keyword = line.substr(0, space);
        const std::string_view value = line.substr(space + 1);
        if (keyword == "hostname") settings.hostName = std::string(value);
        else if (keyword == "user") settings.user = std::string(value);
        else if (keyword == "port") settings.port = Platform::wholeNumber(value);
    }
    return settings;
}

SSHHost resolveSSHHost(const SSHHost& host, const std::filesystem::path& file)
{
    // The alias comes from a file: it must stay one destination argument, never an option.
    if (!isImportableName(host.alias)) return host;
    std::vector<std::string> arguments;
    if (!isSshsOwnConfig(file)) arguments = {"-F", file.string()};
    arguments.insert(arguments.end(), {"-G", host.alias});
    const RunResult result = run(sshPath, arguments);
    if (result.status != 0) return host;

    const SSHSettings settings = resolvedSettings(result.output);
    SSHHost resolved = host;
    if (settings.hostName) resolved.hostName = settings.hostName;
    // ssh's default account is the one running it, which an absent user already stands for.
    if (settings.user) resolved.user = settings.user == Platform::loginName() ? std::nullopt : settings.user;
    if (settings.port) resolved.port = settings.port;
    return resolved;
}

} // namespace PairKit
