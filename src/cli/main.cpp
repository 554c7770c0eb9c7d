// tarnwick-pair: the terminal front end. Pairs a phone with the servers of the server list on machines
// without a desktop, and runs the setup interactively so servers that need sudo can ask for a password.
#include "cli/Commands.hpp"
#include "platform/language/Language.hpp"

#include <functional>
#include <iostream>
#include <map>

#ifndef TARNWICK_VERSION
#error "TARNWICK_VERSION must be set by the build"
#endif

namespace {

// TRANSLATORS: the text of --help. Command names, options and their values in capitals (ADDRESS, NAME,
// FILE.pub, TAG, ALIAS, ACCOUNT, N), and the paths stay as they are; the description lines may be reworded to
// fit the indent.
constexpr const char* usage = i18n_noop(R"(usage: tarnwick-pair <command> [options]

  pair [--yes] [--host ADDRESS] [--server NAME]... [--no-qr] [--batch [--jobs N]]
        show a pairing code for a phone and set up the servers (all, or those named)
  scan LINK --key FILE.pub [--device NAME] [--yes]
        pair as the phone would, with the key in FILE.pub, and print the servers received
  revoke TAG [--batch [--jobs N]]
        remove a paired device's key from every server
  devices          list paired devices, most recent first
  servers          list the servers in the server list
  add ALIAS [--name NAME] [--user ACCOUNT] [--hosts A,B]
        add a host of ~/.ssh/config to the server list
  remove NAME      remove a server from the server list
  --help, --version

pair and revoke reach the servers one at a time, so ssh and sudo can ask for passwords here. With
--batch they ask nothing (ssh in batch mode; servers that need sudo are left with a note) and up to
N servers (default 8) are worked on at once; --jobs 1 takes them one at a time.

The server list is ~/.config/tarnwick/pair.json, or the file named by TARNWICK_PAIR_CONFIG.
)");

} // namespace

int main(int argc, char** argv)
{
    Language::setUp();
    const std::vector<std::string> all(argv + 1, argv + argc);
    if (all.empty() || all[0] == "--help" || all[0] == "-h" || all[0] == "help") {
        std::cout << i18n(usage);
        return all.empty() ? 2 : 0;
    }
    if (all[0] == "--version") {
        std::cout << "tarnwick-pair " << TARNWICK_VERSION << "\n";
        return 0;
    }
    const std::map<std::string, std::function<int(const std::vector<std::string>&)>> commands{
        {"pair", Cli::pairCommand},       {"scan", Cli::scanCommand},     {"revoke", Cli::revokeCommand},
        {"devices", Cli::devicesCommand}, {"servers", Cli::serversCommand}, {"add", Cli::addCommand},
        {"remove", Cli::removeCommand},
    };
    const auto command = commands.find(all[0]);
    if (command == commands.end()) {
        // TRANSLATORS: {command} is the word the user typed in place of a command.
        std::cerr << i18n("tarnwick-pair: unknown command {command}", {{"command", all[0]}}) << "\n\n" << i18n(usage);
        return 2;
    }
    try {
        return command->second({all.begin() + 1, all.end()});
    } catch (const Cli::UsageError& error) {
        // TRANSLATORS: {command} is the command given, {problem} what is wrong with its options or arguments.
        std::cerr << i18n("tarnwick-pair {command}: {problem}", {{"command", all[0]}, {"problem", error.what()}})
                  << "\n\n" << i18n(usage);
        return 2;
    }
}

namespace Cli {

// Returns 1 so that a command can print and leave in one statement; readServerList and
// editServerList ignore the value and use only the printing.
int fail(const std::string& message)
{
    std::cerr << message << "\n";
    return 1;
}

} // namespace Cli
