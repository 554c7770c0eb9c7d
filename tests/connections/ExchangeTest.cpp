/*
 * Drives the scanning side of a pairing, Pairing::exchange, over loopback sockets and checks its
 * result, the order of its callbacks and that no descriptor stays open. The other end is either a
 * ResponderConnection on its own queue, for runs that follow the protocol, or a scripted
 * LoopbackMac that stalls, sends junk or drops the connection. start() spawns the exchange on the
 * task queue, and the callbacks push words into mailboxes, so the test's thread waits on those
 * instead of sharing plain variables. With a scripted peer the task has to be started before the
 * connection is accepted, because the task is what connects.
 */
#include "connections/Exchange.hpp"
#include "connections/ResponderConnection.hpp"
#include "platform/io/Task.hpp"
#include "protocol/Codes.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/Tasks.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

using namespace TestSupport;
using Pairing::Kind;
using Pairing::Link;
using Pairing::Response;
using Pairing::Server;

namespace {

using Servers = std::vector<Server>;

// Builds an equal list at each call, so a test can compare what arrived with a fresh copy of what
// was sent.
std::vector<Server> someServers()
{
    return {Server{.name = "Build box", .hosts = {"127.0.0.1", "build.local"}, .port = 2222, .username = "anna",
                   .hostKeys = {"SHA256:B80oONpevGp6+uZG44bfso/cYPyjUbNewF+3AdxOPLM"}}};
}

const std::string deviceName = "Anna's phone";
const std::string deviceKey = "ecdsa-sha2-nistp256 AAAA tarnwick-abcd1234";

// The time limits given to the exchange, one for each stage. A test shortens the limit it wants to
// expire, as in {.handshake = 0.2}, and the others keep their 5.
struct Budgets {
    double response = 5.0;
    double connect = 5.0;
    double handshake = 5.0;
};

// Runs exchanges on a task queue against loopback peers. Every test ends with no descriptor left open
// beyond those of the fixture itself.
class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        macListener = Platform::TcpListener::create(macQueue, "127.0.0.1");
        // The handler is set before the listener starts, so no connection can arrive without one.
        macListener->setNewConnectionHandler([this](std::shared_ptr<Platform::TcpConnection> tcp) { serve(tcp); });
        macListener->start();
        // An event loop opens its descriptors with its first timer or socket: do that before counting.
        ASSERT_TRUE(tasks.spawn([] { return Platform::sleepFor(0); }).outcome());
        // The listener and the scripted peers' listener are already open here, so they belong to
        // the baseline and don't count as leaks.
        descriptors = openDescriptorCount();
    }

    // Works in a fixed order: end the served connection, compare the descriptors, and only then
    // stop the listener. Stopping the listener first would close a descriptor that the baseline
    // includes.
    void TearDown() override
    {
        // Posted work runs later on another thread and refers to this local mailbox, so the pop
        // must come before the function goes on.
        Mailbox<bool> done;
        macQueue->post([&] {
            // Tests with a scripted peer never reach serve(), so there may be no connection to
            // cancel.
            if (served) served->cancel();
            served.reset();
            done.push(true);
        });
        ASSERT_TRUE(done.pop());
        // Sockets may be closed a little later on their queues, so the count is polled until it
        // matches instead of being read once.
        EXPECT_TRUE(eventually([&] { return openDescriptorCount() == descriptors; }))
            << openDescriptorCount() << " descriptors open, " << descriptors << " before";
        Mailbox<bool> stopped;
        macQueue->post([&] {
            macListener->cancel();
            stopped.push(true);
        });
        ASSERT_TRUE(stopped.pop());
        // The listener was created on this queue, so it is let go before the check that the queue
        // can be released.
        macListener.reset();
        EXPECT_TRUE(releaseQueue(macQueue));
    }

    // The kind decides what the error sentences call the peer: "the computer" for mac, "the other
    // device" for device.
    Link linkTo(std::uint16_t port, Kind kind = Kind::mac) const
    {
        return Link{.host = "127.0.0.1", .port = port, .code = code, .name = "Mac", .kind = kind};
    }

    Task<Servers> start(Link link, Budgets budgets = {})
    {
        // The link and the budgets are copied into the closure because the task goes on after
        // start() has returned.
        return tasks.spawn([=, this] {
            return Pairing::exchange(link, deviceName, deviceKey, confirmation, budgets.response, budgets.connect,
                                     {.codeReady = [this](std::string matching) { events.push("code " + matching); },
                                      .replyReady = [this] { events.push("reply"); }},
                                     budgets.handshake);
        });
    }

    // The Mac's side as the pairing session drives it: claim, hold, reply with the servers.
    void serve(std::shared_ptr<Platform::TcpConnection> tcp)
    {
        // Kept in a member because the connection has to outlive this handler. The tests reach it
        // through work posted to macQueue.
        served = ResponderConnection::create(tcp, code, Kind::mac, macQueue);
        served->start(5.0, {.claim = [] { return true; },
                            .opened = [this](Pairing::Request request) {
                                macEvents.push("opened " + request.device);
                                // The hold is in place before the reply goes out, so a quick
                                // acknowledgement finds its handler.
                                served->hold([this](HeldEvent event) {
                                    macEvents.push(event == HeldEvent::acknowledged ? "acknowledged" : "other");
                                });
                                // The response is read when the request opens, so a test that
                                // wants another one must change it before it starts the exchange.
                                served->reply(servedResponse, [](bool) {});
                            },
                            .failed = [this] { macEvents.push("failed"); }});
    }

    std::string servedMatchingCode()
    {
        Mailbox<std::string> matching;
        macQueue->post([&] { matching.push(served->matchingCode()); });
        return matching.pop().value_or("<queue stuck>");
    }

    // Fresh for each test and given to both ends; it is the secret that the link carries.
    Platform::Bytes code = Pairing::random(32);
    // Shared with the running exchange, so the test can confirm while the task waits.
    std::shared_ptr<Pairing::Confirmation> confirmation = std::make_shared<Pairing::Confirmation>();
    TaskHost tasks;
    Mailbox<std::string> events;
    RawListener peerListener; // for scripted peers
    std::shared_ptr<Platform::SerialQueue> macQueue = Platform::SerialQueue::make("tarnwick-pair");
    std::shared_ptr<Platform::TcpListener> macListener;
    std::shared_ptr<ResponderConnection> served;
    Response servedResponse = Response(someServers());
    Mailbox<std::string> macEvents;
    int descriptors = 0;
};

TEST_F(ExchangeTest, PairsWithAResponderConnectionAndReturnsOnlyAfterConfirmation)
{
    auto task = start(linkTo(macListener->port()));
    const auto matching = events.pop();
    ASSERT_TRUE(matching);
    // Waiting for this event also makes sure that the served connection exists before its matching
    // code is read.
    EXPECT_EQ(macEvents.pop(), "opened " + deviceName);
    EXPECT_EQ(*matching, "code " + servedMatchingCode());
    EXPECT_EQ(events.pop(), "reply");
    EXPECT_EQ(macEvents.pop(), "acknowledged");
    // The reply has been acknowledged by now, so the user's confirmation is all that can hold the
    // task back. An empty outcome after the short wait means it is still running.
    EXPECT_FALSE(task.outcome(0.3).has_value()) << "returned before the user confirmed";
    confirmation->confirm();
    const auto outcome = task.outcome();
    ASSERT_TRUE(outcome);
    // The outcome has two layers: the outer one says that the task ended, the inner one that it
    // succeeded.
    ASSERT_TRUE(*outcome) << failureText(*outcome);
    EXPECT_EQ(**outcome, someServers());
}

TEST_F(ExchangeTest, ServerListTooLargeToSealArrivesAsTheFallbackMessage)
{
    // A name of 70,000 characters makes the list too large to send, so the responder sends a
    // message in its place. Nobody confirms in this test, which shows that an error returns
    // without waiting for the user.
    servedResponse.servers[0].name = std::string(70'000, 'n');
    const auto outcome = start(linkTo(macListener->port())).outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(failureText(*outcome), "The list of servers was too long to send.");
}

TEST_F(ExchangeTest, ConnectionIsClosedWhenTheReplyIsReady)
{
    auto task = start(linkTo(peerListener.port()));
    LoopbackMac mac(peerListener.accept(), code);
    ASSERT_TRUE(mac.handshake());
    mac.sendResponse(Response(someServers()));
    EXPECT_TRUE(mac.readAcknowledgement());
    // Reading to the end returns only once the exchange has closed its side, and the empty text
    // means nothing followed the acknowledgement. The user hasn't confirmed yet, so the connection
    // isn't kept open for that wait.
    EXPECT_EQ(mac.socket().readToEnd(), "");
    // The first event is the matching code; the second has to be the reply.
    EXPECT_TRUE(events.pop().has_value());
    EXPECT_EQ(events.pop(), "reply");
    confirmation->confirm();
    const auto outcome = task.outcome();
    ASSERT_TRUE(outcome && *outcome) << (outcome ? failureText(*outcome) : "no outcome");
}

void resetConnection(RawSocket& socket)
{
    // Lingering switched on with a time of zero makes close() send a reset instead of the usual
    // orderly end. The other side then sees a connection error and not an end of file.
    const linger abort{1, 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    socket.close();
}

// One way for the peer to fail: who the link says it is, the limits for the run, what the peer
// does once it is accepted, and the exact sentence the user must get.
struct Misbehaviour {
    const char* name;
    Kind kind;
    Budgets budgets;
    std::function<void(LoopbackMac&)> peer;
    std::string message;
};

const std::string timedOutReachingTheMac = "Timed out reaching 127.0.0.1. Make sure this device is on the same "
                                           "network as the computer and that Tarnwick may use the local network.";

TEST_F(ExchangeTest, EveryTransportFailureBecomesItsSentence)
{
    // An ASSERT in a lambda leaves only that lambda, so after a failed step the case still runs on
    // to its outcome.
    const auto readsHello = [](LoopbackMac& mac) { ASSERT_TRUE(mac.socket().readLine()); };
    const auto shakesHands = [](LoopbackMac& mac) { ASSERT_TRUE(mac.handshake()); };
    const Misbehaviour cases[] = {
        // Before the request: hello, key, reveal.
        {"no key line", Kind::mac, {.handshake = 0.2}, readsHello, timedOutReachingTheMac},
        {"no key line, other device", Kind::device, {.handshake = 0.2}, readsHello,
         "Timed out reaching 127.0.0.1. Make sure this device is on the same network as the other device and "
         "that Tarnwick may use the local network."},
        {"key line too long", Kind::mac, {},
         [&](LoopbackMac& mac) {
             readsHello(mac);
             // No line end is sent, so the refusal has to come from the amount already read and
             // not from a finished line.
             mac.socket().send(std::string(513, 'k'));
         },
         "The computer sent something too large."},
        {"closed before the key", Kind::mac, {},
         [&](LoopbackMac& mac) {
             readsHello(mac);
             mac.socket().close();
         },
         "The computer closed the connection before answering. Check its screen."},
        {"reset before the key", Kind::device, {},
         [&](LoopbackMac& mac) {
             readsHello(mac);
             // A reset and an orderly close reach the exchange as different socket results, yet
             // both must give the same sentence.
             resetConnection(mac.socket());
         },
         "The other device closed the connection before answering. Check its screen."},
        // After the request: the response.
        {"no response", Kind::mac, {.response = 0.2}, shakesHands,
         "The computer didn't answer in time. Check its screen."},
        {"no response, other device", Kind::device, {.response = 0.2}, shakesHands,
         "The other device didn't answer in time. Check its screen."},
        {"response too long", Kind::mac, {},
         [&](LoopbackMac& mac) {
             shakesHands(mac);
             // One byte over 96 × 1024, this time with its line end: a complete line is refused
             // for its length too.
             mac.socket().send(std::string(98'305, 'r') + "\n");
         },
         "The computer sent something too large."},
        {"closed before the response", Kind::mac, {},
         [&](LoopbackMac& mac) {
             shakesHands(mac);
             mac.socket().close();
         },
         "The computer closed the connection before answering. Check its screen."},
        {"reset before the response", Kind::mac, {},
         [&](LoopbackMac& mac) {
             shakesHands(mac);
             resetConnection(mac.socket());
         },
         "The computer closed the connection before answering. Check its screen."},
        // The role's own errors pass unchanged.
        {"junk key line", Kind::mac, {},
         [&](LoopbackMac& mac) {
             readsHello(mac);
             // This is valid JSON of the expected type but has no key in it, so the error comes
             // from the handshake and not from the transport.
             mac.socket().send("{\"t\":\"key\"}\n");
         },
         "The pairing handshake was malformed."},
        {"response with an error", Kind::mac, {},
         [&](LoopbackMac& mac) {
             shakesHands(mac);
             // An empty list with an error text is how the peer refuses. Its words reach the user
             // as they are.
             mac.sendResponse(Response({}, "Nope, not today."));
         },
         "Nope, not today."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = start(linkTo(peerListener.port(), c.kind), c.budgets);
        // The peer lives until the end of the iteration, so in the cases without an answer the
        // connection stays open and only the time limit can end the exchange.
        LoopbackMac mac(peerListener.accept(), code, c.kind);
        c.peer(mac);
        const auto outcome = task.outcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(failureText(*outcome), c.message);
    }
}

TEST_F(ExchangeTest, MatchingCodeIsShownOnlyOnceTheRevealIsWritten)
{
    auto task = start(linkTo(peerListener.port()));
    LoopbackMac mac(peerListener.accept(), code);
    // Polling waits until the hello has arrived but leaves it unread, because answerHello() still
    // has to read it. Without this wait the queue could be blocked before the exchange had sent
    // its hello.
    pollfd hello{.fd = mac.socket().fd(), .events = POLLIN, .revents = 0};
    ASSERT_EQ(::poll(&hello, 1, 5000), 1) << "no hello";
    // The exchange's queue is held while the key line and then a reset arrive, so it reads a valid key
    // line from a connection that is already gone, and writing the reveal fails.
    Mailbox<bool> held;
    Mailbox<bool> release;
    // The posted work occupies the exchange's queue until release gets a value, so nothing of the
    // exchange runs there in the meantime.
    tasks.queue()->post([&] {
        held.push(true);
        release.pop();
    });
    // The key line may go out only once the queue is known to be blocked; otherwise the exchange
    // could answer before the reset.
    ASSERT_TRUE(held.pop());
    ASSERT_TRUE(mac.answerHello());
    resetConnection(mac.socket());
    release.push(true);

    const auto outcome = task.outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(failureText(*outcome), "The computer closed the connection before answering. Check its screen.");
    EXPECT_EQ(events.size(), 0u) << "a matching code was shown: " << events.pop(0).value_or("");
}

TEST_F(ExchangeTest, UnreachablePeerAndBadPortFailBeforeAnyLine)
{
    const UnansweringPort silent;
    // The first port never answers and runs into the short connect limit, while a closed port
    // refuses. Both give the same advice. Port 0 gets a sentence of its own, as no peer can be
    // reached there.
    const std::pair<Link, std::string> cases[] = {
        {linkTo(silent.port()), "Couldn't reach the computer. Make sure both devices are on the same Wi-Fi and that "
                                "Tarnwick may use the local network (Settings, then Tarnwick, then Local Network)."},
        {linkTo(closedPort()), "Couldn't reach the computer. Make sure both devices are on the same Wi-Fi and that "
                               "Tarnwick may use the local network (Settings, then Tarnwick, then Local Network)."},
        {linkTo(closedPort(), Kind::device), "Couldn't reach the other device. Make sure both devices are on the "
                                             "same Wi-Fi and that Tarnwick may use the local network (Settings, "
                                             "then Tarnwick, then Local Network)."},
        {linkTo(0), "Invalid pairing port."},
    };
    for (const auto& [link, message] : cases) {
        const auto outcome = start(link, {.connect = 0.1}).outcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(failureText(*outcome), message);
    }
    // No case got as far as a matching code or a reply.
    EXPECT_EQ(events.size(), 0u);
}

// Each case plays the peer up to a point, cancels the task there and then, for good measure, lets the
// connection drop too: the outcome must be the cancellation, never a sentence about the peer.
TEST_F(ExchangeTest, CancellationAtEveryStepIsTheCancellationError)
{
    // The step gets the task as well as the peer, because it has to cancel at a precise point in
    // the conversation.
    struct Case {
        const char* name;
        std::function<void(LoopbackMac&, Task<Servers>&)> peer;
    };
    const Case cases[] = {
        {"waiting for the key line",
         [](LoopbackMac& mac, Task<Servers>& task) {
             // Once the hello has been read, the exchange has written it and has the key line to
             // wait for, so the cancellation falls in that stage.
             ASSERT_TRUE(mac.socket().readLine());
             task.cancel();
         }},
        {"at the hello, then the peer closes",
         [](LoopbackMac& mac, Task<Servers>& task) {
             ASSERT_TRUE(mac.socket().readLine());
             // The cancellation comes before the close. In the other order the exchange could
             // rightly report that the peer had closed the connection.
             task.cancel();
             mac.socket().close();
         }},
        {"at the reveal, then the peer closes",
         [](LoopbackMac& mac, Task<Servers>& task) {
             ASSERT_TRUE(mac.answerHello() && mac.readReveal());
             task.cancel();
             mac.socket().close();
         }},
        {"waiting for the response",
         [](LoopbackMac& mac, Task<Servers>& task) {
             ASSERT_TRUE(mac.handshake());
             task.cancel();
         }},
        {"at the request, then the peer resets",
         [](LoopbackMac& mac, Task<Servers>& task) {
             ASSERT_TRUE(mac.handshake());
             task.cancel();
             resetConnection(mac.socket());
         }},
        {"at the acknowledgement",
         [](LoopbackMac& mac, Task<Servers>& task) {
             ASSERT_TRUE(mac.handshake());
             mac.sendResponse(Response(someServers()));
             ASSERT_TRUE(mac.readAcknowledgement());
             // The exchange has acknowledged and nobody confirms, so this cancels it near its last
             // step.
             task.cancel();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limits are long, so an expired one can't end the task in place of the cancellation.
        auto task = start(linkTo(peerListener.port()), {.response = 30.0, .handshake = 30.0});
        LoopbackMac mac(peerListener.accept(), code);
        c.peer(mac, task);
        const auto outcome = task.outcome();
        ASSERT_TRUE(outcome) << "the cancelled task did not end";
        EXPECT_EQ(failureText(*outcome), "<cancelled>");
    }
}

TEST_F(ExchangeTest, CancellationWhileConnectingOrAwaitingConfirmation)
{
    {
        SCOPED_TRACE("connecting");
        UnansweringPort silent;
        auto task = start(linkTo(silent.port()), {.connect = 30.0});
        // Nothing is awaited between start and cancel, so the cancellation may come before the
        // attempt to connect or during it. The outcome must be the same.
        task.cancel();
        const auto outcome = task.outcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(failureText(*outcome), "<cancelled>");
    }
    {
        SCOPED_TRACE("awaiting the user's confirmation");
        auto task = start(linkTo(macListener->port()));
        EXPECT_TRUE(events.pop().has_value());
        // After the reply only the confirmation is outstanding, and it is never given, so only the
        // cancellation can end this task.
        EXPECT_EQ(events.pop(), "reply");
        task.cancel();
        const auto outcome = task.outcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(failureText(*outcome), "<cancelled>");
    }
}

} // namespace
