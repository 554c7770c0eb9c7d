// The addresses a pairing can be reached on: the first one found goes in the link and to the phone as
// this computer's, another can be chosen while waiting, and a quiet wait says that the choice exists.

#include "ModelFixture.hpp"

#include "protocol/Link.hpp"

#include <gmock/gmock.h>

using namespace ModelTest;
using Platform::NetworkAddress;
using Platform::NetworkKind;

namespace {

// Both are loopback addresses, so the scanning phone can connect to either on this machine; the
// interface names and kinds are only labels for the model.
const NetworkAddress first{"127.0.0.1", "lo", NetworkKind::ethernet};
const NetworkAddress second{"127.0.0.2", "tun0", NetworkKind::vpn};
const std::string hint = "Nothing has connected yet. If the phone is on another network, choose its address below.";

// The placeholder makes a link that doesn't parse show up as a readable mismatch.
std::string linkHost(const PairModel& model)
{
    const auto link = Pairing::Link::from(model.link());
    return link ? link->host : "<no link>";
}

// The settings hook runs for each session opened, so `lans` tells how many there were and on which
// address. It reads `quietSeconds` at that moment: a test must change it before starting a
// pairing. The default of 30 keeps the hint away from tests that aren't about it.
struct Addresses : testing::Test {
    Addresses()
    {
        h.system->networkAddresses = {first, second};
        h.system->adjustSettings = [this](PairingSession::Settings& s) {
            lans.push_back(s.lan);
            s.quietSeconds = quietSeconds;
        };
    }
    Harness h;
    std::vector<std::string> lans; // `lan` of every session opened, in order
    double quietSeconds = 30;
};

TEST_F(Addresses, TheFirstGoesInTheLinkAndAnotherOneStartsAgainOnIt)
{
    h.turn([](PairModel& m) { m.startPairing(); });
    EXPECT_EQ(linkHost(*h.model), "127.0.0.1");
    EXPECT_EQ(h.model->linkAddress(), first);
    EXPECT_EQ(h.model->addresses(), (std::vector{first, second}));
    const std::string firstLink = h.model->link();
    // Drops the changes of the first start, so the check further down sees only those of the
    // switch.
    h.takeChanges();

    h.turn([](PairModel& m) { m.useAddress("127.0.0.2"); });
    EXPECT_EQ(linkHost(*h.model), "127.0.0.2");
    EXPECT_NE(h.model->link(), firstLink) << "a new code and port";
    EXPECT_EQ(h.model->linkAddress(), second);
    EXPECT_EQ(h.model->addresses(), (std::vector{first, second})) << "the choice stays";
    EXPECT_EQ(lans, (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
    EXPECT_THAT(h.takeChanges(), testing::Contains(Field::addresses));

    // The replaced session's end is not heard; the new one pairs.
    h.phone = std::make_unique<TestSupport::ScanningPhone>(h.model->link());
    ASSERT_TRUE(h.settle([&] { return is<PairModel::Confirming>(h.model->phase()); })) << describe(h.model->phase());
    EXPECT_EQ(h.model->linkAddress(), second);
}

TEST_F(Addresses, OnlyAnotherFoundAddressWhileWaitingStartsAgain)
{
    h.turn([](PairModel& m) { m.useAddress("127.0.0.2"); });
    EXPECT_TRUE(is<PairModel::Idle>(h.model->phase())) << "nothing to start again";

    h.turn([](PairModel& m) { m.startPairing(); });
    const std::string link = h.model->link();
    // One is the address already in use, the other was never found on this computer; neither may
    // replace the link, which the phone then uses.
    for (const char* address : {"127.0.0.1", "192.0.2.9"}) {
        h.turn([&](PairModel& m) { m.useAddress(address); });
        EXPECT_EQ(h.model->link(), link) << address;
    }
    h.phone = std::make_unique<TestSupport::ScanningPhone>(link);
    ASSERT_TRUE(h.settle([&] { return is<PairModel::Confirming>(h.model->phase()); })) << describe(h.model->phase());
    h.turn([](PairModel& m) { m.useAddress("127.0.0.2"); });
    EXPECT_TRUE(is<PairModel::Confirming>(h.model->phase())) << "a phone is already comparing codes";
    // Counts the whole test: neither the call before pairing, the two while waiting nor the one
    // while confirming opened another session.
    EXPECT_EQ(lans.size(), 1u);
}

TEST_F(Addresses, AQuietWaitPointsToTheOtherAddressesOnce)
{
    // Set before the start, since the session takes the value when it opens.
    quietSeconds = 0.1;
    h.turn([](PairModel& m) { m.startPairing(); });
    ASSERT_TRUE(h.settle([&] { return !h.model->addressHint().empty(); }));
    EXPECT_EQ(h.model->addressHint(), hint);

    // Choosing starts a new wait, quiet again; the hint goes with the old one and comes back once.
    h.turn([](PairModel& m) { m.useAddress("127.0.0.2"); });
    EXPECT_EQ(h.model->addressHint(), "");
    ASSERT_TRUE(h.settle([&] { return !h.model->addressHint().empty(); }));
    h.takeChanges();
    // The condition is never true, so this simply keeps the model running for 0.5, five times the
    // quiet period, which gives a repeated hint time to appear.
    h.settle([] { return false; }, 0.5);
    EXPECT_THAT(h.takeChanges(), testing::Not(testing::Contains(Field::addresses))) << "said again";

    h.phone = std::make_unique<TestSupport::ScanningPhone>(h.model->link());
    ASSERT_TRUE(h.settle([&] { return is<PairModel::Confirming>(h.model->phase()); }));
    EXPECT_EQ(h.model->addressHint(), "") << "a phone came";
}

TEST_F(Addresses, NoHintWithoutAnotherAddress)
{
    quietSeconds = 0.1;
    // Covers a single address found on the network and a single one given by hand.
    for (const auto& only : {first, Platform::givenAddress("127.0.0.1")}) {
        h.system->networkAddresses = {only};
        h.turn([](PairModel& m) { m.startPairing(); });
        h.settle([] { return false; }, 0.5);
        EXPECT_EQ(h.model->addressHint(), "");
        h.turn([](PairModel& m) { m.cancelPairing(); });
        // The session can outlast the cancel call, so its end is awaited before the next round
        // starts a pairing on the same model.
        ASSERT_TRUE(h.settle([&] { return !h.model->hasSession(); }));
    }
}

} // namespace
