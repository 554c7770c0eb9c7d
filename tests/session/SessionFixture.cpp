#include "SessionFixture.hpp"

#include "connections/Confirmation.hpp"

#include <poll.h>

#include <thread>

namespace SessionTest {

using TestSupport::eventually;

Servers someServers()
{
    return {Pairing::Server{.name = "Build box", .hosts = {"127.0.0.1", "build.local"}, .port = 2222,
                            .username = "anna", .hostKeys = {"SHA256:B80oONpevGp6+uZG44bfso/cYPyjUbNewF+3AdxOPLM"}}};
}

PairingSession::Work SessionFixture::standInSetup(Options options)
{
    // `options` is copied because the setup runs after startSession has returned. The count goes
    // up before the request is pushed, so a test that has popped setupStarted already sees it.
    return [this, options](const Pairing::Request& request) {
        ++setupCalls;
        const auto started = TestSupport::Clock::now();
        setupStarted.push(request);
        if (options.holdSetup) {
            EXPECT_TRUE(setupGate.pop(10)) << "the setup was never released";
        }
        // A slow setup: it simply takes this long (nothing waits on it).
        std::this_thread::sleep_until(started + std::chrono::duration_cast<TestSupport::Clock::duration>(
                                                    std::chrono::duration<double>(options.setupAtLeastSeconds)));
        // The list is empty: no entry to say the key went to.
        return PairKit::SetUpResult{.servers = someServers(), .keyAdded = {}};
    };
}

Pairing::Link SessionFixture::startSession(Options options)
{
    // `requested` approves through this once the session exists; it is set before anything can call it.
    auto self = std::make_shared<std::weak_ptr<PairingSession>>();
    PairingSession::Settings settings{
        .config = options.config.value_or(PairConfig{}),
        .lan = options.lan,
        .devices = options.devices,
        .junkSeconds = options.junkSeconds,
        .expirySeconds = options.expirySeconds,
        .ackSeconds = options.ackSeconds,
        .quietSeconds = options.quietSeconds,
        .work = options.config ? PairingSession::Work{} : standInSetup(options),
    };
    // The callbacks reach the session through a weak pointer. A shared one would make the session
    // keep itself alive, and endSession would find it still referenced.
    PairingSession::Callbacks callbacks{
        .log = [this](const std::string& line) { logs.push(line); },
        .requested = [this, self, options](const PairingSession::Approval& approval) {
            // Recorded before any approval, so a test can read the request even when it is
            // approved at once.
            requests.push(approval);
            if (!options.approveOnRequest) return;
            if (const auto session = self->lock()) session->approve();
        },
        .finished = [this](const PairingSession::Result& result) {
            // Counted apart from the mailbox, since tests take outcomes out of it, and before the
            // push, so whoever has popped an outcome finds the count at 1 or more.
            ++finishedCalls;
            // Only fresh strings cross to the test thread: copies of the error would share its message
            // buffer, whose count the sanitizer cannot see through the uninstrumented standard library.
            if (result)
                outcomes.push(*result);
            else
                outcomes.push(std::unexpected(std::string(result.error().message())));
        },
        .nothingConnected = [this] { quiet.push(true); },
    };
    session = PairingSession::create(std::move(settings), std::move(callbacks));
    *self = session;
    return session->start("Test Mac");
}

TestSupport::Task<Servers> SessionFixture::pairGenuine(const Pairing::Link& link, std::string publicKey)
{
    auto confirmation = std::make_shared<Pairing::Confirmation>();
    confirmation->confirm();
    // Copies the link and the key, since the task outlives this call.
    return devices.spawn([=, this] {
        return Pairing::exchange(link, deviceName, publicKey, confirmation, 10.0, 5.0,
                                 {.codeReady = [this](std::string code) { deviceCodes.push(std::move(code)); }, .replyReady = {}},
                                 5.0);
    });
}

std::unique_ptr<LoopbackDevice> SessionFixture::sendRequest(const Pairing::Link& link, std::string publicKey)
{
    auto device = std::make_unique<LoopbackDevice>(link.port, link.code);
    EXPECT_TRUE(device->handshake(Pairing::Request(deviceName, std::move(publicKey)))) << "no key line came";
    return device;
}

std::string SessionFixture::nextFailure(double seconds)
{
    const auto outcome = outcomes.pop(seconds);
    if (!outcome) return "<no outcome>";
    if (!*outcome) return outcome->error();
    return (*outcome)->unconfirmed ? "<unconfirmed> " + *(*outcome)->unconfirmed : "<success>";
}

std::vector<std::string> SessionFixture::logLines()
{
    std::vector<std::string> lines;
    while (auto line = logs.pop(0)) lines.push_back(std::move(*line));
    return lines;
}

namespace {
template <typename T>
void clear(Mailbox<T>& mailbox)
{
    while (mailbox.pop(0)) {
    }
}
} // namespace

void SessionFixture::endSession()
{
    if (!session) return;
    // Frees a setup still waiting at the gate, which would otherwise hold up the finish. Releases
    // that nobody takes are cleared by forgetSession.
    for (int i = 0; i < 3; ++i) releaseSetup();
    // Ends a session that the test left running; does nothing to one that finished.
    session->cancel();
    EXPECT_TRUE(eventually([&] { return finishedCalls.load() >= 1; })) << "the session never finished";
    // Here the wait is meant to run out: a session that behaves costs the full 0.3 seconds.
    EXPECT_FALSE(eventually([&] { return finishedCalls.load() > 1; }, 0.3)) << "finished more than once";

    // Finishing ends every channel, and with them every reference to the session.
    std::weak_ptr<PairingSession> released = session;
    // The fixture's own reference has to go first, or the weak pointer could never expire.
    session.reset();
    EXPECT_TRUE(eventually([&] { return released.expired(); })) << "the finished session is still referenced";
    forgetSession();
}

void SessionFixture::forgetSession()
{
    session.reset();
    clear(logs), clear(quiet), clear(requests), clear(outcomes), clear(setupStarted), clear(setupGate), clear(deviceCodes);
    finishedCalls = 0;
    setupCalls = 0;
}

bool stillOpen(const RawSocket& socket)
{
    pollfd entry{socket.fd(), POLLIN, 0};
    // With no timeout, poll returns 0 only when nothing is waiting. Data or an end of stream gives
    // 1 and an error gives -1, and both count as not open.
    return ::poll(&entry, 1, 0) == 0;
}

bool closedWithoutReply(RawSocket& socket, double seconds)
{
    return socket.readToEnd(seconds) == std::string();
}

bool droppedAfterJunk(std::uint16_t port)
{
    auto socket = RawSocket::connectTo(port);
    // A refused connection is no drop, so a listener that is gone can't pass for one that turned
    // the junk away.
    if (!socket.valid()) return false;
    socket.send("junk\n");
    return closedWithoutReply(socket);
}

} // namespace SessionTest
