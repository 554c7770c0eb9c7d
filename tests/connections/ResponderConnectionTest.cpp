/*
 * Plays both the owner of a ResponderConnection and the device at its other end, over loopback.
 * The listener puts accepted connections in a mailbox; admit() takes the next one, builds the
 * connection on the queue and starts the handshake. Callbacks push words into `events`, and the
 * tests pop them to check their order alongside what the device's socket receives. Once a request
 * has opened, hold() watches the device and reply() sends the answer, after which an
 * acknowledgement, a refusal or silence decides the last word. Calls into the connection are made
 * on the queue through onQueue().
 */
#include "connections/ResponderConnection.hpp"
#include "platform/crypto/X25519.hpp"
#include "protocol/Codes.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/Tasks.hpp"
#include "support/Waiting.hpp"

#include <gtest/gtest.h>

using namespace TestSupport;
using Pairing::Kind;
using Pairing::Request;
using Pairing::Response;
using Pairing::Server;

namespace {

const char* nameOf(HeldEvent event)
{
    switch (event) {
    case HeldEvent::gone: return "gone";
    case HeldEvent::acknowledged: return "acknowledged";
    case HeldEvent::notAcknowledged: return "notAcknowledged";
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets compilers
    // warn when a new one is not handled.
    return "?";
}

const Request deviceRequest("Anna's phone", "ecdsa-sha2-nistp256 AAAA tarnwick-abcd1234");

std::vector<Server> someServers()
{
    return {Server{.name = "Build box", .hosts = {"127.0.0.1"}, .port = 22, .username = "anna", .hostKeys = {}}};
}

// An owner in miniature: a loopback listener on the owner's queue, one connection at a time, and every
// callback recorded in order as a word ("claim", "opened", "failed", "sent", a held event).
class ResponderConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener = Platform::TcpListener::create(queue, "127.0.0.1");
        // The handler only stores the connection. The test decides in admit() when the handshake
        // starts, so a device can connect and even send its hello beforehand.
        listener->setNewConnectionHandler([this](std::shared_ptr<Platform::TcpConnection> tcp) { accepted.push(tcp); });
        listener->start();
    }

    void TearDown() override
    {
        // The listener and the connection are cancelled on their own queue. Accepted connections
        // that were never admitted are dropped too, before the queue itself is released.
        onQueue([this] {
            listener->cancel();
            if (connection) connection->cancel();
            connection.reset();
        });
        listener.reset();
        accepted.clear();
        EXPECT_TRUE(releaseQueue(queue));
    }

    void onQueue(std::function<void()> work)
    {
        Mailbox<bool> done;
        queue->post([&] {
            work();
            done.push(true);
        });
        // A failed ASSERT returns from this helper alone: the calling test is marked as failed but
        // carries on. The same holds for admit() and openWith().
        ASSERT_TRUE(done.pop()) << "the queue did not run the work";
    }

    // Makes a connection of the next accepted TCP connection and starts its handshake.
    void admit(double within, bool grantClaim = true)
    {
        auto tcp = accepted.pop();
        ASSERT_TRUE(tcp) << "nothing connected";
        onQueue([&] {
            // In tests that loop over cases, this assignment also drops the fixture's reference to
            // the connection of the previous case.
            connection = ResponderConnection::create(*tcp, code, Kind::mac, queue);
            connection->start(within, {.claim = [this, grantClaim] {
                                           // Read at the moment of the claim, so a test can tell
                                           // what the code was before the handshake had finished.
                                           codeAtClaim = connection->matchingCode();
                                           events.push("claim");
                                           return grantClaim;
                                       },
                                       .opened = [this](Request request) {
                                           opened = request;
                                           events.push("opened");
                                       },
                                       .failed = [this] {
                                           connection->cancel(); // as an owner lets go of a failed one
                                           events.push("failed");
                                       }});
        });
    }

    void hold()
    {
        onQueue([this] { connection->hold([this](HeldEvent event) { events.push(nameOf(event)); }); });
    }

    void reply(const Response& response)
    {
        // The response is captured by reference, which works because onQueue() waits until the
        // work has run.
        onQueue([&] { connection->reply(response, [this](bool sent) { events.push(sent ? "sent" : "not sent"); }); });
    }

    // Admits a device that goes through the whole handshake.
    void openWith(LoopbackDevice& device)
    {
        // The device must already be connected, since admit() waits for an accepted connection.
        // Both words are popped here, so a test that goes on from this point starts with an empty
        // list of events.
        admit(5.0);
        ASSERT_TRUE(device.handshake(deviceRequest));
        ASSERT_EQ(events.pop(), "claim");
        ASSERT_EQ(events.pop(), "opened");
    }

    std::shared_ptr<Platform::SerialQueue> queue = Platform::SerialQueue::make("tarnwick-pair");
    std::shared_ptr<Platform::TcpListener> listener;
    Mailbox<std::shared_ptr<Platform::TcpConnection>> accepted;
    Platform::Bytes code = Pairing::random(32);
    std::shared_ptr<ResponderConnection> connection;
    Mailbox<std::string> events;
    Request opened;
    // The starting text differs from an empty code, so a claim that was never asked cannot pass
    // for one that saw no code.
    std::string codeAtClaim = "<not asked>";
};

TEST_F(ResponderConnectionTest, ValidHandshakeOpensTheRequestAfterOneClaim)
{
    LoopbackDevice device(listener->port(), code);
    openWith(device);
    EXPECT_EQ(opened, deviceRequest);
    // The matching code is still empty when the claim is asked. After opening it equals the one
    // the device worked out on its side.
    EXPECT_EQ(codeAtClaim, "");
    std::string matching;
    onQueue([&] { matching = connection->matchingCode(); });
    EXPECT_EQ(matching, device.initiator().matchingCode().value());
    EXPECT_EQ(events.size(), 0u);
}

TEST_F(ResponderConnectionTest, SpentBudgetFails)
{
    struct Case {
        const char* name;
        bool sendHello;
        std::vector<std::string> events;
    };
    // The budget covers the whole handshake, not just the first line. A device that sends nothing
    // fails without a claim; one that sends its hello gets the claim and the key line, then fails
    // for falling silent.
    for (const Case& c : {Case{"silent from the start", false, {"failed"}},
                          Case{"silent after the key line", true, {"claim", "failed"}}}) {
        SCOPED_TRACE(c.name);
        LoopbackDevice device(listener->port(), code);
        // A hello waiting before the handshake starts cannot be late however slow the machine.
        if (c.sendHello) device.sendHello();
        admit(0.2);
        if (c.sendHello) {
            // Takes the key line off the socket, so the readToEnd below can expect nothing more
            // before the end of the stream.
            EXPECT_TRUE(device.socket().readLine().has_value());
        }
        for (const auto& expected : c.events) EXPECT_EQ(events.pop(), expected);
        EXPECT_EQ(device.socket().readToEnd(), "");
    }
}

TEST_F(ResponderConnectionTest, FirstLinesThatProveNothingNeverAskClaimNorGetAByte)
{
    // Its code is freshly random and differs from the fixture's, so its hello has the right form
    // but was made with the wrong secret.
    const Pairing::Initiator stranger(Pairing::Link{.host = "127.0.0.1", .port = 1, .code = Pairing::random(32),
                                                    .name = "Mac", .kind = Kind::mac},
                                      Platform::X25519PrivateKey::generate());
    const std::pair<const char*, std::string> lines[] = {
        {"hello made with another code", stranger.helloLine()},
        {"junk", "{\"t\":\"hello\"}"},
        {"over 512 bytes", std::string(600, 'h')},
    };
    for (const auto& [name, line] : lines) {
        SCOPED_TRACE(name);
        LoopbackDevice device(listener->port(), code);
        admit(5.0);
        device.socket().send(line + "\n");
        // Events keep their order, so "failed" as the first word also shows that no claim was
        // asked before it.
        EXPECT_EQ(events.pop(), "failed");
        EXPECT_EQ(device.socket().readToEnd(), "");
    }
}

TEST_F(ResponderConnectionTest, RefusedClaimFailsAndSendsNothing)
{
    LoopbackDevice device(listener->port(), code);
    admit(5.0, false);
    device.sendHello();
    EXPECT_EQ(events.pop(), "claim");
    EXPECT_EQ(events.pop(), "failed");
    // The refusal comes before the key line is sent, so the device sees the connection end without
    // a single byte.
    EXPECT_EQ(device.socket().readToEnd(), "");
}

TEST_F(ResponderConnectionTest, ThirdLineOverTheBoxLimitFails)
{
    LoopbackDevice device(listener->port(), code);
    admit(60.0); // far beyond the wait below: the failure is the size, not the time
    device.sendHello();
    // Waiting for the key line puts the exchange past its first two lines, hello and key, so the
    // oversized one is read as the third.
    ASSERT_TRUE(device.answerKey());
    device.socket().send(std::string(98'305, 'b') + "\n");
    EXPECT_EQ(events.pop(), "claim");
    EXPECT_EQ(events.pop(5.0), "failed");
}

TEST_F(ResponderConnectionTest, DeviceLeavingBeforeTheReplyIsGoneAndCancelsTheChannel)
{
    // While the connection is held and no reply has gone out, nothing is expected from the device.
    // A line therefore counts as leaving just as the end of the stream does, and both close the
    // connection.
    for (const bool sendsALine : {false, true}) {
        SCOPED_TRACE(sendsALine ? "a line" : "end of stream");
        LoopbackDevice device(listener->port(), code);
        openWith(device);
        hold();
        if (sendsALine)
            device.socket().send("bye\n");
        else
            device.socket().shutdownWrite();
        EXPECT_EQ(events.pop(), "gone");
        EXPECT_EQ(device.socket().readToEnd(), "");
    }
}

TEST_F(ResponderConnectionTest, AcknowledgedAfterTheReply)
{
    LoopbackDevice device(listener->port(), code);
    openWith(device);
    hold();
    reply(Response(someServers()));
    EXPECT_EQ(events.pop(), "sent");
    const auto response = device.readResponse();
    // The outer layer says whether a response arrived, the inner one whether it carries servers or
    // an error text.
    ASSERT_TRUE(response && *response);
    EXPECT_EQ(**response, someServers());
    device.sendAcknowledgement();
    EXPECT_EQ(events.pop(), "acknowledged");
}

TEST_F(ResponderConnectionTest, NotAcknowledgedOnceForARefusalOrSilence)
{
    for (const bool refuses : {true, false}) {
        SCOPED_TRACE(refuses ? "ok false" : "silence");
        LoopbackDevice device(listener->port(), code);
        openWith(device);
        // Shortened before the reply, so the silent case runs out after 0.1 seconds.
        onQueue([this] { connection->setAckSeconds(0.1); });
        hold();
        reply(Response(someServers()));
        EXPECT_EQ(events.pop(), "sent");
        ASSERT_TRUE(device.readResponse());
        if (refuses) device.sendAcknowledgement(false);
        EXPECT_EQ(events.pop(), "notAcknowledged");
        // Whichever of the read and the deadline came second reports nothing.
        if (!refuses) {
            // After silence the deadline also closes the connection, so the device reads the end
            // of the stream.
            EXPECT_EQ(device.socket().readToEnd(), "");
        }
        // Waiting 0.3 seconds, three times the deadline, leaves time for a second report to show
        // up if there were one.
        EXPECT_EQ(events.pop(0.3), std::nullopt);
    }
}

TEST_F(ResponderConnectionTest, ResponseTooLargeToSealReachesTheDeviceAsTheFallback)
{
    LoopbackDevice device(listener->port(), code);
    openWith(device);
    hold();
    auto huge = someServers();
    // A name of 70,000 bytes makes the response too large to seal. The reply still counts as sent,
    // because an error text goes out in its place, and the device acknowledges that like any other
    // response.
    huge[0].name = std::string(70'000, 'n');
    reply(Response(huge));
    EXPECT_EQ(events.pop(), "sent");
    const auto response = device.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(*response, std::unexpected(std::string("The list of servers was too long to send.")));
    device.sendAcknowledgement();
    EXPECT_EQ(events.pop(), "acknowledged");
}

} // namespace
