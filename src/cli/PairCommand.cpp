// The showing side of a pairing in a terminal: a QR code and link for the phone, the matching code to
// compare, then the server setup with every line as it happens (sudo may ask for a password here).
#include "cli/Commands.hpp"
#include "cli/MainLoop.hpp"
#include "cli/ServerListFile.hpp"
#include "cli/TerminalQr.hpp"

#include "platform/language/Language.hpp"
#include "platform/qr/VerifiedQr.hpp"
#include "platform/user/UserInfo.hpp"
#include "protocol/Constants.hpp"
#include "session/PairingSession.hpp"
#include "setup/list/ConfigFile.hpp"
#include "setup/local/NetworkFacts.hpp"
#include "setup/phone/PhoneLimits.hpp"

#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace Cli {
namespace {

constexpr double handshakeSeconds = 10;

// The servers to set up: all of the list, or those named, in the list's order.
std::optional<PairConfig> chosenServers(const PairConfig& config, const std::vector<std::string>& names)
{
    if (names.empty()) return config;
    for (const auto& name : names) {
        const bool known = std::any_of(config.servers.begin(), config.servers.end(), [&](const auto& e) { return e.name == name; });
        if (!known) {
            // TRANSLATORS: {name} is a server's name given with --server.
            fail(i18n("There's no server called {name} in the server list.", {{"name", name}}));
            return std::nullopt;
        }
    }
    PairConfig chosen;
    for (const auto& entry : config.servers) {
        if (std::find(names.begin(), names.end(), entry.name) != names.end()) chosen.servers.push_back(entry);
    }
    return chosen;
}

void showLink(const Pairing::Link& link, bool withQr)
{
    const std::string text = link.text();
    if (withQr) {
        if (const auto modules = Platform::qrModules(text)) std::cout << terminalQr(*modules, isatty(STDOUT_FILENO) != 0);
        else std::cout << i18n("(The QR code couldn't be drawn; use the link below.)") << "\n";
    }
    std::cout << i18n("Scan the code with Tarnwick on your iPhone or iPad, or open this link there:") << "\n"
              << text << "\n" << std::flush;
}

void printLine(const std::string& line) { std::cout << line << "\n" << std::flush; }

// The addresses found, the one in the link first; a given --host stands alone.
std::vector<Platform::NetworkAddress> linkAddresses(const Arguments& arguments)
{
    if (const auto given = arguments.value("--host")) return {Platform::givenAddress(*given)};
    return PairKit::reachableAddresses();
}

// The addresses after the link's, as the options that would put them in the link instead.
void printOtherAddresses(const std::vector<Platform::NetworkAddress>& addresses, const std::string& lead)
{
    std::cout << lead << "\n";
    for (auto other = addresses.begin() + 1; other != addresses.end(); ++other)
        std::cout << "  --host " << other->address << "  (" << Platform::networkName(*other) << ")\n";
    std::cout << std::flush;
}

void showAddresses(const std::vector<Platform::NetworkAddress>& addresses)
{
    if (addresses.front().kind == Platform::NetworkKind::given) return;
    printLine(Platform::listeningOn(addresses.front()) + ".");
    if (addresses.size() > 1)
        printOtherAddresses(addresses, i18n("If the phone is on another network, start again with one of these:"));
}

// More servers than one reply to the phone holds: status 2 after saying how to choose fewer.
std::optional<int> tooMany(const PairConfig& chosen)
{
    const auto count = PairKit::phoneCount(chosen.servers, Platform::loginName());
    const auto refusal = PairKit::tooManyForPhone(count, PairKit::ChosenIn::terminal);
    if (!refusal) return std::nullopt;
    const auto most = static_cast<unsigned long>(Pairing::maxServers);
    // TRANSLATORS: {refusal} is a sentence saying the phone takes no more than {count} servers.
    std::cerr << i18np("{refusal} Choose up to {count} with --server NAME, once for each.",
                       "{refusal} Choose up to {count} with --server NAME, once for each.", most,
                       {{"refusal", *refusal}})
              << "\n";
    return 2;
}

// Not one chosen server the phone takes: each one's reason, then status 1, before anything listens.
std::optional<int> nothingToSend(const PairConfig& chosen)
{
    const std::string login = Platform::loginName();
    if (chosen.servers.empty())
        return fail(i18n("Nothing to send: the server list is empty. Add a server with tarnwick-pair add ALIAS."));
    if (PairKit::phoneCount(chosen.servers, login) > 0) return std::nullopt;
    for (const auto& entry : chosen.servers)
        std::cerr << "✗ " << PairKit::shownName(entry) << ": " << PairKit::phoneRefusal(entry, login).value_or("") << "\n";
    return fail(i18n("Nothing to send: the phone can't take any of the chosen servers."));
}

// A line in the warning colour when a person reads the terminal.
std::string warning(const std::string& line)
{
    return isatty(STDOUT_FILENO) != 0 ? "\033[33m" + line + "\033[0m" : line;
}

// What the phone got: the servers, or why it did not say it got them (status 1, in place of the success line).
int outcome(const PairingSession::Result& result)
{
    if (!result) return fail(result.error().message());
    if (result->unconfirmed) {
        printLine(warning(*result->unconfirmed));
        return 1;
    }
    printLine(i18np("Paired: {count} server sent to the device.", "Paired: {count} servers sent to the device.",
                    result->servers.size()));
    return 0;
}

} // namespace

int pairCommand(const std::vector<std::string>& words)
{
    CommandShape shape{.flags = {"--yes", "--no-qr"}, .options = {"--host", "--server"}};
    shape.flags.insert(serverRunFlags.begin(), serverRunFlags.end());
    shape.options.insert(serverRunOptions.begin(), serverRunOptions.end());
    const Arguments arguments = parseArguments(words, shape);
    const ServerRun serverMode = serverRun(arguments);
    const auto config = readServerList();
    if (!config) return 1;
    const auto chosen = chosenServers(*config, arguments.values("--server"));
    if (!chosen) return 1;
    if (const auto status = tooMany(*chosen)) return *status;
    if (const auto status = nothingToSend(*chosen)) return *status;
    const std::vector<Platform::NetworkAddress> addresses = linkAddresses(arguments);
    if (addresses.empty())
        return fail(i18n("This computer has no network address. Connect to a network, or give one with --host."));

    MainLoop loop;
    const bool approveAtOnce = arguments.has("--yes");
    int status = 1;
    std::shared_ptr<PairingSession> session;
    PairingSession::Callbacks callbacks{
        .log = [&loop](const std::string& line) { loop.post([line] { printLine(line); }); },
        .requested = [&](const PairingSession::Approval& approval) {
            loop.post([&, approval] {
                // TRANSLATORS: {device} is the name the device gave, {tag} its tag (tarnwick-0a1b2c3d).
                std::cout << "\n" << i18n("{device} ({tag}) wants to pair.", {{"device", approval.device}, {"tag", approval.tag}})
                          << "\n" << i18n("Matching code: {code}", {{"code", approval.matchingCode}}) << "\n"
                          << i18n("Key: {fingerprint}", {{"fingerprint", approval.fingerprint}}) << "\n";
                if (approveAtOnce) {
                    printLine(i18n("Setting up the servers…"));
                    return session->approve();
                }
                loop.confirm(i18n("Does the phone show the same code?"), [&](bool same) {
                    if (!same) return session->cancel(std::string(Pairing::Messages::codesDiffer));
                    printLine(i18n("Setting up the servers…"));
                    session->approve();
                });
            });
        },
        .finished = [&](const PairingSession::Result& result) {
            loop.post([&, result] {
                status = outcome(result);
                loop.stop();
            });
        },
    };
    if (addresses.size() > 1) {
        callbacks.nothingConnected = [&] {
            loop.post([&] {
                printOtherAddresses(addresses, i18n("Nothing has connected yet. If the phone is on another network, "
                                                    "start again with one of these:"));
            });
        };
    }
    session = PairingSession::create({.config = *chosen, .lan = addresses.front().address, .prompting = serverMode.prompting,
                                      .jobs = serverMode.jobs, .devices = PairKit::devicesURL(),
                                      .junkSeconds = handshakeSeconds},
                                     callbacks);
    try {
        showLink(session->start(Platform::computerName().value_or(Platform::computerNameFallback())), !arguments.has("--no-qr"));
        showAddresses(addresses);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    loop.onInterrupt([&] { session->cancel(); });
    loop.run();
    return status;
}

} // namespace Cli
