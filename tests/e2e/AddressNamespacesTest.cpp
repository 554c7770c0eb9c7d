// The address a pairing link carries, on networks made in a namespace of the test's own (root only):
// through the real terminal front end, and through the model with a phone that scans its link there.

#include "model/ModelWords.hpp"
#include "model/PairModel.hpp"
#include "protocol/Link.hpp"
#include "setup/local/NetworkFacts.hpp"
#include "support/Background.hpp"
#include "support/EnvironmentVariable.hpp"
#include "support/NetworkNamespace.hpp"
#include "support/Sshd.hpp"
#include "support/TempDir.hpp"
#include "support/model/ManualMainQueue.hpp"
#include "support/model/ScanningPhone.hpp"
#include "support/model/TestSystem.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>

using TestSupport::NetworkNamespace;
using testing::HasSubstr;

namespace {

using Route = NetworkNamespace::DefaultRoute;

// One row per network, shared by the tests below. Each test runs `make` on a namespace it has just
// created, so rows can reuse names such as lan0 without clashing.
struct Network {
    const char* what;
    std::function<void(NetworkNamespace&)> make;
    std::optional<std::string> host; // the link's; none: this computer has no address for the phone
};

const Network networks[] = {
    {"a LAN and a full-tunnel VPN",
     [](NetworkNamespace& net) {
         net.lan("lan0", "192.168.1.20/24", Route{"192.168.1.1", 100});
         net.tunnel("tun0", "10.8.0.5/24", Route{"", 50});
     },
     "192.168.1.20"},
    {"a tunnel alone", [](NetworkNamespace& net) { net.tunnel("tun0", "10.8.0.5/24", Route{"", 50}); }, "10.8.0.5"},
    {"a LAN beside a container bridge and Tailscale",
     [](NetworkNamespace& net) {
         // The bridge and the tunnel are made before the LAN, so taking the first interface made
         // would give 172.17.0.1. Only lan0 has a default route.
         net.containerBridge("docker0", "172.17.0.1/16");
         net.tunnel("tailscale0", "100.101.102.103/32");
         net.lan("lan0", "192.168.1.20/24", Route{"192.168.1.1", 100});
     },
     "192.168.1.20"},
    {"two LANs, the second with the default route",
     [](NetworkNamespace& net) {
         net.lan("lan0", "192.168.50.2/24");
         net.lan("lan1", "10.1.2.3/24", Route{"10.1.2.1", 100});
     },
     "10.1.2.3"},
    {"nothing but loopback", [](NetworkNamespace&) {}, std::nullopt},
};

std::string hostOf(const std::string& linkText)
{
    // Text that doesn't parse comes back inside a message, so the caller's comparison fails
    // showing the text instead of reading an empty optional.
    const auto link = Pairing::Link::from(linkText);
    return link ? link->host : "<not a link: " + linkText + ">";
}

class AddressNamespaces : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip here returns from SetUp, and the test body then doesn't run.
        if (const auto reason = NetworkNamespace::unavailableReason()) GTEST_SKIP() << *reason;
        temp.write("home/.keep", "");
        temp.write("pair.json", R"({"servers":[{"name":"This computer","local":true}]})");
    }

    TestSupport::TempDir temp;
    // These two take their paths from `temp`, so they must stay declared after it: members are
    // constructed in order of declaration.
    TestSupport::EnvironmentVariable home{"HOME", (temp / "home").string()};
    TestSupport::EnvironmentVariable config{"TARNWICK_PAIR_CONFIG", (temp / "pair.json").string()};
};

TEST_F(AddressNamespaces, TheTerminalFrontEndsLink)
{
    for (const Network& network : networks) {
        SCOPED_TRACE(network.what);
        // Declared before any process is started in this pass, so the namespace outlives the
        // `pair` that listens in it.
        NetworkNamespace net;
        network.make(net);
        if (!network.host) {
            std::string output;
            // With no address, `pair` ends by itself, so it can be run to its end in the
            // foreground.
            EXPECT_EQ(TestSupport::runProgram({TARNWICK_PAIR_PATH, "pair", "--no-qr"}, &output), 1);
            EXPECT_THAT(output, HasSubstr("This computer has no network address. Connect to a network, or give one with --host."));
            continue;
        }
        TestSupport::Background pair({TARNWICK_PAIR_PATH, "pair", "--no-qr"});
        const auto link = pair.lineStartingWith("tarnwick://", 10);
        ASSERT_TRUE(link) << pair.transcript();
        EXPECT_EQ(hostOf(*link), *network.host);
        // No phone scans this link, so `pair` has to be interrupted; it then exits with 1, not 0.
        pair.signal(SIGINT);
        EXPECT_EQ(pair.exitStatus(10), 1);
    }
}

TEST_F(AddressNamespaces, TheTerminalNamesTheOtherAddressesAndHostWins)
{
    NetworkNamespace net;
    networks[0].make(net);
    {
        TestSupport::Background pair({TARNWICK_PAIR_PATH, "pair", "--no-qr"});
        // Waiting for the first suggested address means the lines before it are in the transcript
        // when it is compared.
        ASSERT_TRUE(pair.lineStartingWith("  --host ", 10)) << pair.transcript();
        EXPECT_THAT(pair.transcript(), HasSubstr("Listening on Ethernet lan0, 192.168.1.20.\n"
                                                 "If the phone is on another network, start again with one of these:\n"
                                                 "  --host 10.8.0.5  (VPN tun0)\n"));
    }
    TestSupport::Background pair({TARNWICK_PAIR_PATH, "pair", "--no-qr", "--host", "10.8.0.5"});
    const auto link = pair.lineStartingWith("tarnwick://", 10);
    ASSERT_TRUE(link) << pair.transcript();
    EXPECT_EQ(hostOf(*link), "10.8.0.5");
    // With an explicit --host, the link must be the last thing printed: another line within this
    // wait fails the test.
    EXPECT_FALSE(pair.line(0.5)) << "no other addresses offered: " << pair.transcript();
}

// The computer as the model sees it, with this namespace's addresses.
class NamespaceSystem : public TestSupport::TestSystem {
public:
    using TestSystem::TestSystem;
    std::vector<Platform::NetworkAddress> addresses() override { return PairKit::reachableAddresses(); }
};

TEST_F(AddressNamespaces, TheModelsLinkAndThisComputersAddress)
{
    for (const Network& network : networks) {
        SCOPED_TRACE(network.what);
        NetworkNamespace net;
        network.make(net);
        auto system = std::make_shared<NamespaceSystem>(temp.path());
        std::vector<std::string> lans;
        // Records the LAN address of each session's settings; the comparison below also fails if
        // the hook ran more than once.
        system->adjustSettings = [&](PairingSession::Settings& settings) { lans.push_back(settings.lan); };
        auto queue = std::make_shared<TestSupport::ManualMainQueue>();
        auto model = PairModel::create(queue, system);
        model->setSelected("This computer", true);
        model->startPairing();
        if (!network.host) {
            // The failure is there as soon as startPairing returns: the queue isn't drained first.
            EXPECT_EQ(model->phase(), PairModel::Phase(PairModel::Failed{ModelWords::notConnected()}));
            continue;
        }
        EXPECT_EQ(hostOf(model->link()), *network.host);
        EXPECT_EQ(lans, std::vector<std::string>{*network.host}) << "this computer's address for the phone";

        // The phone, on that network, reaches the link.
        TestSupport::ScanningPhone phone(model->link());
        // The test handles the queue only through drainUntil, so the wait for the phase has to
        // happen inside it.
        EXPECT_TRUE(queue->drainUntil([&] { return std::holds_alternative<PairModel::Confirming>(model->phase()); }, 10));
        model->cancelPairing();
        // Lets the session end while the model, the queue and the namespace still exist.
        EXPECT_TRUE(queue->drainUntil([&] { return !model->hasSession(); }, 10));
    }
}

} // namespace
