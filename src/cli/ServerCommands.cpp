// The commands that work on this computer's records: servers, add, remove, devices, revoke.
#include "cli/Commands.hpp"
#include "cli/ServerListFile.hpp"

#include "platform/Text.hpp"
#include "platform/UserInfo.hpp"
#include "setup/ConfigFile.hpp"
#include "setup/PairedDevices.hpp"
#include "setup/Revoke.hpp"
#include "setup/SSHConfig.hpp"

#include <algorithm>
#include <iostream>

namespace Cli {
namespace {

std::string joined(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

std::string describe(const PairEntry& entry)
{
    std::string text = entry.name;
    if (entry.local == true) text += "\n  this computer";
    if (entry.ssh && !entry.ssh->empty()) text += "\n  ssh " + joined(*entry.ssh, " ") + (entry.sudo == true ? " (through sudo)" : "");
    if (entry.user) text += "\n  account " + *entry.user;
    if (entry.hosts) text += "\n  addresses " + (entry.hosts->empty() ? std::string("(none)") : joined(*entry.hosts, ", "));
    if (entry.port) text += "\n  port " + std::to_string(*entry.port);
    return text;
}

} // namespace

int serversCommand(const std::vector<std::string>& words)
{
    parseArguments(words, {});
    const auto config = readServerList();
    if (!config) return 1;
    if (config->servers.empty()) std::cout << "No servers in " << PairKit::configURL().string() << ".\n";
    for (const auto& entry : config->servers) std::cout << describe(entry) << "\n";
    return 0;
}

int devicesCommand(const std::vector<std::string>& words)
{
    parseArguments(words, {});
    const auto devices = PairKit::pairedDevices();
    if (devices.empty()) std::cout << "No paired devices.\n";
    for (const auto& tag : devices) std::cout << tag << "\n";
    return 0;
}

int addCommand(const std::vector<std::string>& words)
{
    const Arguments arguments = parseArguments(words, {.options = {"--name", "--user", "--hosts"}, .positional = 1});
    const std::string& alias = arguments.positional[0];
    auto config = readServerListToEdit();
    if (!config) return 1;

    const auto hosts = PairKit::sshConfigHosts();
    const auto listed = std::find_if(hosts.begin(), hosts.end(), [&](const auto& h) { return h.alias == alias; });
    if (listed == hosts.end()) return fail("There's no host called " + alias + " in ~/.ssh/config.");
    if (PairKit::isListed(*config, *listed)) return fail(alias + " is already in the server list.");
    const PairKit::SSHHost host = PairKit::resolveSSHHost(*listed, PairKit::sshConfigURL());

    const std::string name = arguments.value("--name").value_or(host.alias);
    const std::string user = arguments.value("--user").value_or(host.user.value_or(Platform::loginName()));
    const std::string addresses = arguments.value("--hosts").value_or(host.hostName.value_or(host.alias));
    if (name.empty()) return fail("The name shown on the device can't be empty.");
    if (!PairKit::isValidAccount(user))
        return fail("\"" + user + "\" can't be used as an account: use lower-case letters, digits, _ or -, starting with a letter or _.");
    if (addresses.empty()) return fail("Give at least one address the device tries.");
    if (PairKit::hasServerNamed(*config, name)) return fail("There's already a server called " + name + ".");

    config->servers.push_back(PairEntry{.name = name, .ssh = std::vector<std::string>{alias}, .user = user,
                                        .hosts = PairKit::splitAddresses(addresses), .port = PairKit::entryPort(host)});
    if (!writeServerList(*config)) return 1;
    std::cout << "Added " << describe(config->servers.back()) << "\n";
    return 0;
}

int removeCommand(const std::vector<std::string>& words)
{
    const Arguments arguments = parseArguments(words, {.positional = 1});
    const std::string& name = arguments.positional[0];
    auto config = readServerListToEdit();
    if (!config) return 1;
    const auto removed = std::erase_if(config->servers, [&](const PairEntry& entry) { return entry.name == name; });
    if (removed == 0) return fail("There's no server called " + name + ".");
    if (!writeServerList(*config)) return 1;
    std::cout << "Removed " << name << ".\n";
    return 0;
}

int revokeCommand(const std::vector<std::string>& words)
{
    const Arguments arguments =
        parseArguments(words, {.flags = serverRunFlags, .options = serverRunOptions, .positional = 1});
    const ServerRun mode = serverRun(arguments);
    const std::string& tag = arguments.positional[0];
    const auto config = readServerList();
    if (!config) return 1;
    std::cout << "Removing " << tag << " from your servers…\n" << std::flush;
    const auto printLine = [](const std::string& line) { std::cout << line << "\n" << std::flush; };
    const bool accepted = PairKit::revoke(tag, *config, mode.prompting, printLine, PairKit::devicesURL(),
                                          PairKit::defaultLocalPaths(), mode.jobs);
    if (!accepted) return fail(tag + " isn't a device tag: tarnwick- and eight lower-case letters or digits.");
    const auto devices = PairKit::pairedDevices();
    return std::find(devices.begin(), devices.end(), tag) == devices.end() ? 0 : 1;
}

} // namespace Cli
