// The scanning side of a pairing, for a second computer or for testing: the device's half of the
// conversation over real TCP.
#include "cli/Commands.hpp"
#include "cli/MainLoop.hpp"

#include "connections/Exchange.hpp"
#include "platform/io/SerialQueue.hpp"
#include "platform/io/Task.hpp"
#include "platform/language/Language.hpp"
#include "platform/text/Json.hpp"
#include "platform/text/Unicode.hpp"
#include "platform/user/UserInfo.hpp"
#include "protocol/Constants.hpp"
#include "protocol/PairingError.hpp"
#include "protocol/PublicKey.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>

#include <expected>
#include <fstream>
#include <iostream>

namespace Cli {
namespace {

// The other side's user compares codes and waits for the server setup before it answers.
constexpr double responseSeconds = 600;
// Covers the TCP connection alone. With exchange's default allowance the limits run in turn: 10 s
// to connect, 15 s for the other side's key line, then 600 s for its response.
constexpr double connectSeconds = 10;

// Looks at the first line only, so a file that opens with a blank line counts as having no key,
// just like one that can't be opened or is empty.
std::optional<std::string> publicKeyLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    const std::string trimmed = Platform::trimWhitespace(Platform::repairUTF8(line));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::string serversJSON(const std::vector<Pairing::Server>& servers)
{
    // Starting from an explicit array makes an empty list print as [] and not as null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& server : servers) list.push_back(server.toJSON());
    return Platform::jsonText(list, 2);
}

// State shared by two threads: prompts, output and status belong to the main loop, while the
// exchange and the cancel signal belong to the queue. Each side reaches the other by posting. The
// posted work holds plain pointers or references to this object, so it must outlive the queue's
// thread.
struct Scan {
    MainLoop loop;
    std::shared_ptr<Platform::SerialQueue> queue = Platform::SerialQueue::make("tarnwick-scan");
    std::shared_ptr<Pairing::Confirmation> confirmation = std::make_shared<Pairing::Confirmation>();
    boost::asio::cancellation_signal cancelSignal;
    std::optional<std::string> cancelReason;
    // Stays at failure unless finished receives a server list.
    int status = 1;

    void cancel(std::string reason)
    {
        // The first reason wins: after a "no" to the code question, a later interrupt still
        // reports that the codes differ.
        if (!cancelReason) cancelReason = std::move(reason);
        // A cancellation_signal isn't thread-safe, so it is emitted on the queue, where the
        // exchange runs and its slot is connected.
        queue->post([this] { cancelSignal.emit(boost::asio::cancellation_type::terminal); });
    }

    void codeReady(const std::string& code, bool approveAtOnce)
    {
        std::cout << i18n("Matching code: {code}", {{"code", code}}) << "\n" << std::flush;
        if (approveAtOnce) {
            confirmation->confirm();
            return;
        }
        // The exchange carries on while the question is open and may already hold the servers, but
        // it doesn't return them before confirm() is called. A "no" therefore ends the run without
        // printing them.
        loop.confirm(i18n("Does the other screen show the same code?"), [this](bool same) {
            if (same) confirmation->confirm();
            else cancel(i18n(Pairing::Messages::codesDiffer));
        });
    }

    // On the exchange's thread: the outcome as values, so no exception object crosses threads.
    static std::expected<std::vector<Pairing::Server>, std::optional<std::string>> outcome(
        std::exception_ptr error, std::vector<Pairing::Server> servers)
    {
        if (!error) return servers;
        // An empty error means cancelled. The reason isn't read here because finished looks it up
        // on the main loop.
        if (Platform::isCancellation(error)) return std::unexpected(std::nullopt);
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            return std::unexpected(std::string(failure.what()));
        }
    }

    void finished(const std::expected<std::vector<Pairing::Server>, std::optional<std::string>>& result)
    {
        if (result) {
            std::cout << serversJSON(*result) << "\n";
            status = 0;
        } else {
            // A real failure's own message comes first, then the recorded cancel reason, then the
            // general sentence.
            status = fail(result.error().value_or(cancelReason.value_or(i18n("Pairing cancelled."))));
        }
        loop.stop();
    }
};

} // namespace

int scanCommand(const std::vector<std::string>& words)
{
    const Arguments arguments = parseArguments(words, {.flags = {"--yes"}, .options = {"--key", "--device"}, .positional = 1});
    const auto keyFile = arguments.value("--key");
    // A missing option is a usage error, which main answers with the help text and status 2; an
    // unreadable or unsuitable key file gives status 1.
    if (!keyFile) throw UsageError(i18n("--key FILE.pub is required"));
    const auto key = publicKeyLine(*keyFile);
    // TRANSLATORS: {file} is the path given with --key.
    if (!key) return fail(i18n("Couldn't read a public key line from {file}.", {{"file", *keyFile}}));
    Pairing::Link link;
    try {
        link = Pairing::Link::parse(arguments.positional[0]);
    } catch (const PairingError& error) {
        return fail(error.message());
    }
    // Checked before any connection is made, so an unsuitable key never reaches the other side.
    if (!Pairing::acceptableDeviceKey(*key))
        // TRANSLATORS: {file} is the path given with --key; the key type and the command stay as they are.
        return fail(i18n("{file} doesn't hold a key Tarnwick can add. It needs an ECDSA P-256 key "
                         "(ecdsa-sha2-nistp256) whose comment is tarnwick- and 8 lower-case letters or digits, as "
                         "`ssh-keygen -t ecdsa -b 256 -C tarnwick-0a1b2c3d` makes.",
                         {{"file", *keyFile}}));
    const std::string device = arguments.value("--device").value_or(Platform::computerName().value_or("Device"));
    // TRANSLATORS: {name} is the name of the side that showed the code, {host}:{port} its address.
    std::cout << i18n("Pairing with {name} at {host}:{port}…",
                      {{"name", link.name}, {"host", link.host}, {"port", std::to_string(link.port)}})
              << "\n" << std::flush;

    Scan scan;
    const bool approveAtOnce = arguments.has("--yes");
    // An interrupt doesn't stop the loop itself: it cancels the exchange, whose completion then
    // calls finished, which stops the loop.
    scan.loop.onInterrupt([&scan] { scan.cancel(i18n("Pairing cancelled.")); });
    // The exchange calls these on its queue, so each one posts to the main loop, which does the
    // printing and asking.
    Pairing::ExchangeCallbacks callbacks{
        .codeReady = [&scan, approveAtOnce](std::string code) { scan.loop.post([&scan, code, approveAtOnce] { scan.codeReady(code, approveAtOnce); }); },
        .replyReady = [&scan] {
            scan.loop.post([] { std::cout << i18n("Received the server list.") << "\n" << std::flush; });
        },
    };
    // The reference captures hold because this function stays in loop.run() until the exchange has
    // completed. exchange takes its arguments by value, so the coroutine keeps its own copies.
    scan.queue->post([&] {
        auto task = Pairing::exchange(link, device, *key, scan.confirmation, responseSeconds, connectSeconds, callbacks);
        boost::asio::co_spawn(scan.queue->executor(), std::move(task),
                              boost::asio::bind_cancellation_slot(
                                  scan.cancelSignal.slot(), [&scan](std::exception_ptr error, std::vector<Pairing::Server> servers) {
                                      auto result = Scan::outcome(error, std::move(servers));
                                      scan.loop.post([&scan, result = std::move(result)] { scan.finished(result); });
                                  }));
    });
    // Blocks until finished calls stop; status is final from then on.
    scan.loop.run();
    // The exchange's thread ends here, while OpenSSL can still take back what it kept for that thread.
    Platform::releaseAndJoin(scan.queue);
    return scan.status;
}

} // namespace Cli
