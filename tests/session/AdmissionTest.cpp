// The listener side of a session: the link it hands out, how many connections it lets in, what the
// claim does to the others, and what junk costs it.

#include "SessionFixture.hpp"

#include "protocol/Codes.hpp"
#include "protocol/Constants.hpp"
#include "support/NoFreeDescriptors.hpp"

using namespace SessionTest;
using TestSupport::Clock;

namespace {

constexpr const char* tooMany = "Too many connection attempts. Start pairing again.";

class Admission : public SessionFixture {};

TEST_F(Admission, LinkCarriesTheLanAddressTheNameAndTheSessionsOwnCode)
{
    const auto link = startSession({.lan = "mac.example.test"});
    EXPECT_EQ(link.kind, Pairing::Kind::mac);
    EXPECT_EQ(link.host, "mac.example.test");
    EXPECT_EQ(link.name, "Test Mac");
    EXPECT_NE(link.port, 0);
    EXPECT_EQ(link.code, session->code());
    EXPECT_EQ(link.code.size(), Pairing::codeLength);

    // The listener really is there: a connection on loopback is taken in.
    auto probe = RawSocket::connectTo(link.port);
    EXPECT_TRUE(probe.valid());

    Mailbox<bool> otherFinished;
    auto other = PairingSession::create({.config = {}, .lan = "mac.example.test", .devices = {}},
                                        {.log = [](const std::string&) {},
                                         .requested = [](const PairingSession::Approval&) {},
                                         .finished = [&](const PairingSession::Result&) { otherFinished.push(true); }});
    const auto otherLink = other->start("Test Mac");
    EXPECT_NE(otherLink.code, link.code);
    EXPECT_NE(otherLink.port, link.port);
    other->cancel();
    EXPECT_TRUE(otherFinished.pop());
}

// The phone may be on another network when nothing connects for a while: said once, and only then.
TEST_F(Admission, NothingConnectedIsSaidOnceWhenNoConnectionCame)
{
    startSession({.quietSeconds = 0.1});
    EXPECT_TRUE(quiet.pop(5));
    EXPECT_FALSE(quiet.pop(0.5)) << "said twice";
    endSession();

    const auto link = startSession({.quietSeconds = 0.3});
    auto probe = RawSocket::connectTo(link.port);
    ASSERT_TRUE(probe.valid());
    EXPECT_FALSE(quiet.pop(1.0)) << "said after a connection came";
}

// Four silent connections fill the session; a fifth is closed at once. When one of the four fails, its
// place is free again, and a genuine device that takes it pairs; its claim closes the other three.
TEST_F(Admission, FifthConnectionIsClosedAtOnceAndAFreedPlaceIsUsedAgain)
{
    const auto link = startSession({.junkSeconds = 30, .approveOnRequest = true});
    std::vector<RawSocket> holders;
    for (int i = 0; i < PairingSession::maxOpen; ++i) holders.push_back(RawSocket::connectTo(link.port));

    auto fifth = RawSocket::connectTo(link.port);
    ASSERT_TRUE(fifth.valid());
    EXPECT_TRUE(closedWithoutReply(fifth)) << "the fifth connection was not closed";
    for (const auto& holder : holders) EXPECT_TRUE(stillOpen(holder));

    holders[0].send("junk\n");
    EXPECT_TRUE(closedWithoutReply(holders[0]));
    auto device = pairGenuine(link);
    const auto received = device.outcome();
    ASSERT_TRUE(received);
    ASSERT_TRUE(*received) << received->error();
    EXPECT_EQ(**received, someServers());
    EXPECT_EQ(nextFailure(), "<success>");
    for (std::size_t i = 1; i < holders.size(); ++i) EXPECT_TRUE(closedWithoutReply(holders[i]));
}

// The first hello made with the code claims the session: the connections still in their handshake are
// closed long before their budget, and the port no longer takes connections.
TEST_F(Admission, ClaimClosesTheOthersAndStopsTheListener)
{
    const auto link = startSession({.junkSeconds = 30});
    auto first = RawSocket::connectTo(link.port);
    auto second = RawSocket::connectTo(link.port);
    ASSERT_TRUE(first.valid() && second.valid());

    LoopbackDevice device(link.port, link.code);
    device.sendHello();
    ASSERT_TRUE(device.answerKey()) << "the claim was refused";
    EXPECT_TRUE(closedWithoutReply(first));
    EXPECT_TRUE(closedWithoutReply(second));
    EXPECT_FALSE(RawSocket::connectTo(link.port).valid()) << "the listener still takes connections";
    EXPECT_TRUE(stillOpen(device.socket()));
    session->cancel();
    EXPECT_EQ(nextFailure(), "Pairing cancelled.");
}

// A wrong code never claims: the connection is dropped and a device with the code still pairs.
TEST_F(Admission, HelloWithAnotherCodeIsDroppedWithoutEndingTheSession)
{
    const auto link = startSession({.approveOnRequest = true});
    LoopbackDevice stranger(link.port, Pairing::random(Pairing::codeLength));
    stranger.sendHello();
    EXPECT_TRUE(closedWithoutReply(stranger.socket()));

    auto device = pairGenuine(link);
    const auto received = device.outcome();
    ASSERT_TRUE(received);
    EXPECT_TRUE(*received) << received->error();
    EXPECT_EQ(nextFailure(), "<success>");
}

// 200 connections are admitted in all, whether or not they are still open; the next arrival ends the
// session. Arrivals turned away while four were open do not count towards the 200.
TEST_F(Admission, TwoHundredAdmissionsEndTheSessionAndTurnedAwayOnesDoNotCount)
{
    const auto link = startSession({.junkSeconds = 30});
    std::vector<RawSocket> holders;
    for (int i = 0; i < PairingSession::maxOpen; ++i) holders.push_back(RawSocket::connectTo(link.port));
    for (int i = 0; i < 5; ++i) {
        auto turnedAway = RawSocket::connectTo(link.port);
        ASSERT_TRUE(closedWithoutReply(turnedAway)) << "arrival " << i << " while full";
    }
    for (auto& holder : holders) {
        holder.send("junk\n");
        ASSERT_TRUE(closedWithoutReply(holder));
    }

    // One at a time, each dropped before the next arrives, so every one of them is admitted.
    for (std::int64_t admitted = PairingSession::maxOpen; admitted < PairingSession::maxTotal; ++admitted)
        ASSERT_TRUE(droppedAfterJunk(link.port)) << "after " << admitted << " admissions";
    EXPECT_EQ(outcomes.size(), 0u) << "ended before the limit";

    auto last = RawSocket::connectTo(link.port);
    ASSERT_TRUE(last.valid());
    EXPECT_TRUE(closedWithoutReply(last));
    EXPECT_EQ(nextFailure(), tooMany);
    EXPECT_FALSE(RawSocket::connectTo(link.port).valid()) << "the listener outlived the session";
}

// A connection that sends nothing is closed when its budget is spent, not before, and costs the
// session nothing.
TEST_F(Admission, SilentConnectionIsClosedAfterItsBudgetAndAGenuineDeviceStillPairs)
{
    const double budget = 0.5;
    const auto link = startSession({.junkSeconds = budget, .approveOnRequest = true});
    const auto connected = Clock::now();
    auto silent = RawSocket::connectTo(link.port);
    ASSERT_TRUE(silent.valid());
    EXPECT_TRUE(closedWithoutReply(silent, 10));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - connected).count(), budget * 0.9);
    EXPECT_EQ(outcomes.size(), 0u);

    auto device = pairGenuine(link);
    const auto received = device.outcome();
    ASSERT_TRUE(received);
    EXPECT_TRUE(*received) << received->error();
    EXPECT_EQ(nextFailure(), "<success>");
}

// A phone knocks while this computer has no file descriptor to spare: accepting it fails, the listener
// stops, and the pairing ends saying so rather than waiting for the code to expire.
TEST_F(Admission, AListenerThatStopsEndsThePairingWithWhy)
{
    const auto link = startSession({.expirySeconds = 60});
    EXPECT_TRUE(TestSupport::knockWithNoFreeDescriptors(link.port, [&] { return finishedCalls > 0; }));
    const std::string outcome = nextFailure();
    EXPECT_EQ(outcome, "Pairing stopped because this computer stopped listening for the phone (Too many open "
                       "files). Start pairing again.");
    EXPECT_FALSE(RawSocket::connectTo(link.port).valid()) << "still listening";
}

} // namespace
