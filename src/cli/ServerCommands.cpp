// The commands that work on this computer's records: servers, add, remove, devices, revoke.
#include "cli/Commands.hpp"
#include "cli/ServerListFile.hpp"

#include "platform/language/Language.hpp"
#include "platform/text/Text.hpp"
#include "platform/user/UserInfo.hpp"
#include "setup/devices/PairedDevices.hpp"
#include "setup/edits/NewServer.hpp"
#include "setup/keys/Revoke.hpp"
#include "setup/list/ConfigFile.hpp"
#include "setup/phone/PhoneLimits.hpp"
#include "setup/sshconfig/Account.hpp"
#include "setup/sshconfig/SSHConfig.hpp"

#include <algorithm>
#include <iostream>

namespace Cli {
namespace {

// The separator goes in front of an item once the text is no longer empty, so "a" and "b" with ",
// " give "a, b". An empty list gives an empty text.
std::string joined(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

std::string describe(const PairEntry& entry)
{
    // Asked of ssh once, at most, for both the account line and the phone's verdict.
    const std::string login = Platform::loginName();
    const auto account = PairKit::entryAccount(entry, login);
    const auto sameAccount = [&](const std::vector<std::string>&) { return account; };

    std::string text = entry.name;
    // TRANSLATORS: a line under a server's name in the server list.
    if (entry.local == true) text += "\n  " + i18n("this computer");
    if (entry.ssh && !entry.ssh->empty()) {
        const std::string command = "ssh " + joined(*entry.ssh, " ");
        // TRANSLATORS: {command} is the ssh command line that reaches the server.
        text += "\n  " + (entry.sudo == true ? i18n("{command} (through sudo)", {{"command", command}}) : command);
    }
    // TRANSLATORS: {account} is the login name on the server.
    if (account) text += "\n  " + i18n("account {account}", {{"account", *account}});
    if (entry.hosts) {
        // TRANSLATORS: {addresses} is a comma-separated list of host names or IP addresses.
        text += "\n  " + (entry.hosts->empty() ? i18n("addresses (none)")
                                                : i18n("addresses {addresses}", {{"addresses", joined(*entry.hosts, ", ")}}));
    }
    if (entry.port) text += "\n  " + i18n("port {port}", {{"port", std::to_string(*entry.port)}});
    if (const auto refusal = PairKit::phoneRefusal(entry, login, sameAccount)) {
        // TRANSLATORS: {reason} is a sentence saying why the phone can't take this server.
        text += "\n  ✗ " + i18n("not sent to the phone: {reason}", {{"reason", *refusal}});
    }
    return text;
}

} // namespace

int serversCommand(const std::vector<std::string>& words)
{
    parseArguments(words, {});
    const auto config = readServerList();
    if (!config) return 1;
    if (config->servers.empty()) {
        // TRANSLATORS: {file} is the path of the server list file.
        std::cout << i18n("No servers in {file}.", {{"file", PairKit::configURL().string()}}) << "\n";
    }
    for (const auto& entry : config->servers) std::cout << describe(entry) << "\n";
    return 0;
}

int devicesCommand(const std::vector<std::string>& words)
{
    parseArguments(words, {});
    const auto devices = PairKit::pairedDevices();
    if (devices.empty()) std::cout << i18n("No paired devices.") << "\n";
    for (const auto& tag : devices) std::cout << tag << "\n";
    return 0;
}

int addCommand(const std::vector<std::string>& words)
{
    const Arguments arguments = parseArguments(words, {.options = {"--name", "--user", "--hosts"}, .positional = 1});
    const std::string& alias = arguments.positional[0];
    const auto hosts = PairKit::sshConfigHosts();
    const auto listed = std::find_if(hosts.begin(), hosts.end(), [&](const auto& h) { return h.alias == alias; });
    if (listed == hosts.end()) {
        // TRANSLATORS: {alias} is a Host name of the ssh configuration.
        return fail(i18n("There's no host called {alias} in ~/.ssh/config.", {{"alias", alias}}));
    }

    auto server = PairKit::NewServer::filledFrom(PairKit::resolveSSHHost(*listed, PairKit::sshConfigURL()), Platform::loginName());
    server.name = arguments.value("--name").value_or(server.name);
    server.user = arguments.value("--user").value_or(server.user);
    server.addresses = arguments.value("--hosts").value_or(server.addresses);
    const auto list = editServerList(PairKit::adding(server));
    if (!list) return 1;
    // TRANSLATORS: {server} is the server's name followed by its lines, as the servers command lists it.
    std::cout << i18n("Added {server}", {{"server", describe(list->servers.back())}}) << "\n";
    return 0;
}

int removeCommand(const std::vector<std::string>& words)
{
    const Arguments arguments = parseArguments(words, {.positional = 1});
    const std::string& name = arguments.positional[0];
    if (!editServerList(PairKit::removing(name))) return 1;
    std::cout << i18n("Removed {name}.", {{"name", name}}) << "\n";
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
    // TRANSLATORS: {tag} is a paired device's tag, tarnwick- and eight letters or digits.
    std::cout << i18n("Removing {tag} from your servers…", {{"tag", tag}}) << "\n" << std::flush;
    const auto printLine = [](const std::string& line) { std::cout << line << "\n" << std::flush; };
    const bool accepted = PairKit::revoke(tag, *config, mode.prompting, printLine, PairKit::devicesURL(),
                                          PairKit::defaultLocalPaths(), mode.jobs);
    if (!accepted) {
        return fail(i18n("{tag} isn't a device tag: tarnwick- and eight lower-case letters or digits.", {{"tag", tag}}));
    }
    const auto devices = PairKit::pairedDevices();
    return std::find(devices.begin(), devices.end(), tag) == devices.end() ? 0 : 1;
}

} // namespace Cli
