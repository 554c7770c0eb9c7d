// From the device's request to the one outcome: the key check, approval and the setup, the device
// leaving, cancellation, expiry and the acknowledgement.

#include "SessionFixture.hpp"

#include "protocol/Codes.hpp"
#include "support/Loopback.hpp"
#include "support/TempDir.hpp"

#include <gmock/gmock.h>

using namespace SessionTest;
using ::testing::Contains;
using ::testing::Not;

namespace {

using Strings = std::vector<std::string>;

// These sentences are compared whole with what the session reports, so rewording one in the
// session breaks tests here until both places change.
constexpr const char* keyRefused = "That device's key isn't one Tarnwick can add.";
constexpr const char* peerStopped = "The other device stopped pairing. Nothing was set up.";
constexpr const char* leftDuringSetup = "The iPhone or iPad left before the setup finished. It may need pairing again.";
constexpr const char* alreadyRunning = "Setup is already running and will finish.";
constexpr const char* expired = "The pairing code expired. Start pairing again.";
constexpr const char* notConfirmed =
    "The iPhone or iPad didn't confirm; it may need pairing again. It stays in Paired Devices.";

// The empty class gives these tests their own suite name. The fixture's endSession still counts
// finishes by itself, so a second one is noticed even when the test has already taken the outcome
// from the mailbox.
class Outcome : public SessionFixture {};

TEST_F(Outcome, GenuineDevicePairsAndBothSidesEndWithTheSetUpServers)
{
    const auto link = startSession({.approveOnRequest = true});
    auto device = pairGenuine(link);

    const auto approval = requests.pop();
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->device, deviceName);
    EXPECT_EQ(approval->tag, goodTag);
    EXPECT_EQ(approval->fingerprint, TestSupport::SampleKey::fingerprint);
    const auto deviceCode = deviceCodes.pop();
    ASSERT_TRUE(deviceCode);
    EXPECT_EQ(approval->matchingCode, *deviceCode);
    EXPECT_EQ(approval->matchingCode.size(), 7u) << approval->matchingCode;

    const auto request = setupStarted.pop();
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, Pairing::Request(deviceName, keyLine(goodTag)));

    const auto outcome = outcomes.pop();
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(*outcome) << outcome->error();
    // Delivery is built from the servers alone, so equality also demands an empty `unconfirmed`,
    // which is how the session says that the device acknowledged.
    EXPECT_EQ(**outcome, PairingSession::Delivery{someServers()});
    const auto received = device.outcome();
    ASSERT_TRUE(received);
    ASSERT_TRUE(*received) << received->error();
    EXPECT_EQ(**received, someServers());
    EXPECT_EQ(setupCalls.load(), 1);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(Outcome, NameShownForApprovalIsCleaned)
{
    const auto link = startSession();
    LoopbackDevice device(link.port, link.code);
    // The spaces at both ends, the zero-width space and the newline have to go, while the
    // apostrophe and the space inside the name stay.
    ASSERT_TRUE(device.handshake(Pairing::Request("  Anna's iPhone\u200B\n ", keyLine(goodTag))));
    const auto approval = requests.pop();
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->device, "Anna's iPhone");
}

// A key the setup can't install: the device hears why, the session fails with the same sentence, and
// the user is never asked.
TEST_F(Outcome, UnacceptableKeyIsRefusedToTheDeviceAndEndsTheSession)
{
    // Each key breaks one thing: a capital T in the tag, seven characters after the dash where
    // goodTag has eight, no tag at all, and another key type with a good tag.
    const std::vector<std::string> keys = {keyLine("Tarnwick-abcd1234"), keyLine("tarnwick-abc1234"), keyLine(""),
                                           "ecdsa-sha2-nistp256 AAAA " + std::string(goodTag)};
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        const auto link = startSession({.approveOnRequest = true});
        const auto device = sendRequest(link, key);
        const auto response = device->readResponse();
        ASSERT_TRUE(response) << "no response";
        ASSERT_FALSE(*response);
        EXPECT_EQ(response->error(), keyRefused);
        device->socket().close();
        EXPECT_EQ(nextFailure(), keyRefused);
        // Approval would be given at once here, so a request that slipped through would also show
        // up as a setup call. Both counts are read after the outcome, when the session has ended.
        EXPECT_EQ(requests.size(), 0u);
        EXPECT_EQ(setupCalls.load(), 0);
        endSession();
    }
}

TEST_F(Outcome, KeyRefusalEndsTheSessionWhenTheDeviceAcknowledgesIt)
{
    const auto link = startSession();
    // Differs from goodTag only in the case of the letters after the dash, which is enough for a
    // refusal.
    const auto device = sendRequest(link, keyLine("tarnwick-ABCD1234"));
    ASSERT_TRUE(device->readResponse());
    device->sendAcknowledgement();
    EXPECT_EQ(nextFailure(), keyRefused);
}

TEST_F(Outcome, DeviceLeavingWhileTheUserComparesEndsTheSessionWithNothingSetUp)
{
    const auto link = startSession();
    auto device = sendRequest(link);
    // Waiting for the approval request makes sure that the close is met while the user compares,
    // not while the session is still reading the request.
    ASSERT_TRUE(requests.pop());
    device->socket().close();
    EXPECT_EQ(nextFailure(), peerStopped);
    session->approve();
    EXPECT_FALSE(setupStarted.pop(0.3)) << "the setup ran after the device left";
}

TEST_F(Outcome, LineFromTheDeviceWhileTheUserComparesCountsAsLeaving)
{
    const auto link = startSession();
    auto device = sendRequest(link);
    ASSERT_TRUE(requests.pop());
    // The socket stays open, so it is the line alone that ends the session.
    device->socket().send("{}\n");
    EXPECT_EQ(nextFailure(), peerStopped);
}

// Once approved, the setup finishes even when the device goes: nothing is sent, and the outcome says the
// device never got the list.
TEST_F(Outcome, DeviceLeavingDuringTheSetupEndsUnconfirmed)
{
    const auto link = startSession({.approveOnRequest = true, .holdSetup = true});
    auto device = sendRequest(link);
    ASSERT_TRUE(setupStarted.pop());
    // The session closes its end once it has seen the device go.
    device->socket().shutdownWrite();
    // Has to come before releaseSetup, because it waits until the session has noticed the device
    // go. Released earlier, the setup could finish first and the session would still try to send
    // the list.
    EXPECT_TRUE(closedWithoutReply(device->socket()));
    releaseSetup();

    const auto outcome = outcomes.pop();
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(*outcome) << outcome->error();
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(**outcome, (PairingSession::Delivery{someServers(), leftDuringSetup}));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(Outcome, ClaimedConnectionFailingBeforeItsRequestEndsTheSession)
{
    const auto link = startSession();
    LoopbackDevice device(link.port, link.code);
    device.sendHello();
    ASSERT_TRUE(device.answerKey());
    // Has the shape of a sealed line, but its payload, three zero bytes in base64, was never
    // sealed by the device's cipher. The valid hello has already claimed the session, so this
    // failure ends it instead of leaving it listening.
    device.socket().send("{\"t\":\"box\",\"d\":\"AAAA\"}\n");
    EXPECT_EQ(nextFailure(), "Pairing didn't finish. Start pairing again.");
    EXPECT_TRUE(closedWithoutReply(device.socket()));
}

// The first cancellation decides; its reason, when given, is the message.
TEST_F(Outcome, CancellingTwiceReportsTheFirstCancellationOnce)
{
    struct Case {
        std::optional<std::string> first;
        std::optional<std::string> second;
        std::string expected;
    };
    // The reason is given once in the second call and once in the first. If a later call could
    // override, the first case would end with "The codes didn't match." instead of the default
    // sentence.
    const std::vector<Case> cases = {{std::nullopt, "The codes didn't match.", "Pairing cancelled."},
                                     {"The codes didn't match.", std::nullopt, "The codes didn't match."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto link = startSession();
        auto device = sendRequest(link);
        ASSERT_TRUE(requests.pop());
        session->cancel(c.first);
        session->cancel(c.second);
        EXPECT_EQ(nextFailure(), c.expected);
        EXPECT_TRUE(closedWithoutReply(device->socket()));
        endSession();
    }
}

TEST_F(Outcome, CancellingWhileListeningStopsTheListener)
{
    const auto link = startSession();
    session->cancel();
    EXPECT_EQ(nextFailure(), "Pairing cancelled.");
    // The port is tried only after the outcome is in, so that the attempt can't run ahead of the
    // cancellation.
    EXPECT_FALSE(RawSocket::connectTo(link.port).valid());
}

TEST_F(Outcome, ApprovalAfterACancellationDoesNothing)
{
    const auto link = startSession();
    auto device = sendRequest(link);
    ASSERT_TRUE(requests.pop());
    session->cancel();
    // Approves before the outcome is awaited, so the session has to keep to the order of the two
    // calls even if it is still handling the cancellation.
    session->approve();
    EXPECT_EQ(nextFailure(), "Pairing cancelled.");
    EXPECT_FALSE(setupStarted.pop(0.3)) << "the setup ran after the cancellation";
}

TEST_F(Outcome, CancellingDuringTheSetupOnlyLogsAndThePairingCompletes)
{
    const auto link = startSession({.approveOnRequest = true, .holdSetup = true});
    auto device = pairGenuine(link);
    ASSERT_TRUE(setupStarted.pop());
    session->cancel();
    // The log line is awaited while the setup is still held, which proves that the cancellation
    // was handled during the setup and not after it.
    EXPECT_EQ(logs.pop(), alreadyRunning);
    releaseSetup();

    // Despite its name, nextFailure reports success too: "<success>" means that the setup
    // delivered and that the device acknowledged.
    EXPECT_EQ(nextFailure(), "<success>");
    const auto received = device.outcome();
    ASSERT_TRUE(received);
    ASSERT_TRUE(*received) << received->error();
    EXPECT_EQ(**received, someServers());
}

TEST_F(Outcome, CodeExpiresWhileTheUserCompares)
{
    // The handshake has to fit into these 0.3 seconds, since the request must reach the user
    // before the code expires.
    const auto link = startSession({.expirySeconds = 0.3});
    auto device = sendRequest(link);
    ASSERT_TRUE(requests.pop());
    EXPECT_EQ(nextFailure(), expired);
    EXPECT_TRUE(closedWithoutReply(device->socket()));
    session->approve();
    EXPECT_FALSE(setupStarted.pop(0.3)) << "the setup ran after the expiry";
}

// However long the setup takes once approved, the expiry no longer matters.
TEST_F(Outcome, ExpiryDuringTheSetupChangesNothing)
{
    const double expiry = 0.3;
    // The setup takes at least 0.7 seconds and starts after the session does, so once the approval
    // has come in time, the expiry at 0.3 seconds falls while the setup is running.
    const auto link = startSession({.expirySeconds = expiry, .approveOnRequest = true,
                                    .setupAtLeastSeconds = expiry + 0.4});
    auto device = pairGenuine(link);
    EXPECT_EQ(nextFailure(), "<success>");
    const auto received = device.outcome();
    ASSERT_TRUE(received);
    EXPECT_TRUE(*received) << received->error();
}

// After the reply, a device that refuses or never sends the acknowledgement still leaves a paired
// device behind, and the outcome says it did not confirm.
TEST_F(Outcome, DeviceThatDoesNotConfirmEndsUnconfirmed)
{
    for (const bool refuses : {true, false}) {
        SCOPED_TRACE(refuses ? "refusing acknowledgement" : "no acknowledgement");
        // The short wait matters to the silent device, whose case ends only when these 0.3 seconds
        // run out.
        const auto link = startSession({.ackSeconds = 0.3, .approveOnRequest = true});
        auto device = sendRequest(link);
        const auto response = device->readResponse();
        ASSERT_TRUE(response);
        ASSERT_TRUE(*response) << response->error();
        if (refuses) device->sendAcknowledgement(false);

        const auto outcome = outcomes.pop();
        ASSERT_TRUE(outcome);
        ASSERT_TRUE(*outcome) << outcome->error();
        EXPECT_EQ(**outcome, (PairingSession::Delivery{someServers(), notConfirmed}));
        EXPECT_THAT(logLines(), Not(Contains(notConfirmed)));
        EXPECT_TRUE(closedWithoutReply(device->socket()));
        endSession();
    }
}

TEST_F(Outcome, AcknowledgedReplyEndsWithoutWarnings)
{
    const auto link = startSession({.approveOnRequest = true});
    auto device = sendRequest(link);
    ASSERT_TRUE(device->readResponse());
    device->sendAcknowledgement();
    EXPECT_EQ(nextFailure(), "<success>");
    EXPECT_THAT(logLines(), Not(Contains(notConfirmed)));
}

// A setup that leaves no server the phone takes sends it no list, which it would take for a pairing
// that worked: the phone hears why, and so does the owner. A server that did not get the key still
// goes, with its note, so it is something to send. The real setup and the real scanning side.
TEST_F(Outcome, NothingToSendEndsWithWhyAndSendsNoList)
{
    const std::string nothingSent = "Nothing was sent: the phone can't take any of the chosen servers.";
    // Both entries are ones the phone can't take: this one gives no hosts, the next gives nine.
    const PairEntry noAddress{.name = "No address", .ssh = Strings{"box"}, .user = "anna"};
    const PairEntry nine{.name = "Nine", .ssh = Strings{"box"}, .user = "anna", .hosts = Strings(9, "127.0.0.1")};
    const auto closed = TestSupport::closedPort();
    // Nothing listens on this port, so the key can't be installed, though the phone can take the
    // entry itself. Naming /dev/null as the configuration keeps the ssh settings of the machine
    // running the test out of it.
    const PairEntry unreachable{.name = "Unreachable",
                                .ssh = Strings{"-F", "/dev/null", "-p", std::to_string(closed), "anna@127.0.0.1"},
                                .user = "anna", .hosts = Strings{"127.0.0.1"}, .port = closed};
    const struct {
        const char* what;
        std::vector<PairEntry> entries;
        bool sent; // the phone gets a list
    } cases[] = {
        {"an empty list", {}, false},
        {"every entry refused", {noAddress, nine}, false},
        {"one server left without the key", {noAddress, unreachable}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forgetSession();
        TestSupport::TempDir devices;
        // Giving a config, even one without entries, selects the real setup. `devices` is the
        // local directory here and hides the fixture's task host of the same name, which
        // pairGenuine still uses.
        const auto link = startSession({.approveOnRequest = true, .config = PairConfig{c.entries}, .devices = devices.path()});
        auto device = pairGenuine(link);
        const auto received = device.outcome(20);
        ASSERT_TRUE(received);
        const std::string outcome = nextFailure(20);
        if (c.sent) {
            ASSERT_TRUE(*received) << received->error();
            // Two entries went in and one comes out: the entry without hosts is dropped, while the
            // unreachable one is sent with `pending` filled in.
            ASSERT_EQ((*received)->size(), 1u);
            EXPECT_EQ((*received)->front().name, "Unreachable");
            EXPECT_TRUE((*received)->front().pending);
            EXPECT_EQ(outcome, "<success>");
        } else {
            ASSERT_FALSE(*received) << "the phone got a list of " << (*received)->size();
            EXPECT_EQ(received->error(), nothingSent);
            EXPECT_EQ(outcome, nothingSent);
        }
    }
}

} // namespace
