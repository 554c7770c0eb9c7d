// Removing a paired device through the model, against a real sshd on 127.0.0.1.

#include "ModelFixture.hpp"

#include "setup/list/PairConfig.hpp"
#include "support/Sshd.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

using namespace ModelTest;
using TestSupport::Sshd;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

// Removes phones' keys from a real sshd's authorized_keys through the model, and checks the log,
// the published changes, the device list and the key file. SetUp puts two keys on the server;
// modelWith writes the same two as paired devices and leaves the model in a Failed phase with an
// empty log. Removals go on after the call returns, so each test waits for the devices change that
// ends one before it looks at the final results.
const std::string tag = "tarnwick-abcd1234";
const std::string otherTag = "tarnwick-efgh5678";

class RevokeDevice : public testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
        sshd = Sshd::start();
        for (const auto& which : {tag, otherTag}) {
            const auto key = sshd->generatePhoneKey(which);
            std::ifstream in(key.string() + ".pub");
            std::getline(in, lines[which]);
            // Appends, so the second key does not wipe the first.
            std::ofstream(sshd->login().home / ".ssh/authorized_keys", std::ios::app) << lines[which] << "\n";
        }
    }

    // A model whose list holds `entries` and whose devices are the two keys, with a log already shown.
    std::unique_ptr<Harness> modelWith(const std::vector<PairEntry>& entries)
    {
        PairConfig config{entries};
        auto h = std::make_unique<Harness>(PairKit::encodeConfig(config));
        for (const auto& [which, line] : lines) h->dir.write("devices/" + which + ".pub", line + "\n");
        h->model->reload();
        const auto& servers = h->model->config().servers;
        // The accounts come from ssh in later turns; waiting here keeps their change out of the
        // lists the tests compare.
        EXPECT_TRUE(h->settle([&] { return std::ranges::all_of(servers, [&](const auto& e) { return h->model->account(e).has_value(); }); }))
            << "ssh never told the accounts";
        h->system->networkAddresses.clear();
        h->model->startPairing(); // leaves its failure and an empty log
        // A removal does not go by the ticks: the tests still expect this server in the log.
        h->model->setSelected("Build box", false);
        h->takeChanges();
        return h;
    }

    PairEntry plain() const { return {.name = "Build box", .ssh = sshd->sshArgs(Sshd::plainAlias)}; }

    std::unique_ptr<Sshd> sshd;
    std::map<std::string, std::string> lines;
};

TEST_F(RevokeDevice, LinesFollowTheFirstAndTheDevicesAreReadAgainAtTheEnd)
{
    const PairEntry sudo{.name = "Sudo box", .ssh = sshd->sshArgs(Sshd::adminAlias), .sudo = true, .user = "root"};
    const auto h = modelWith({plain(), sudo});
    h->model->revokeDevice(tag);
    EXPECT_THAT(h->model->log(), ElementsAre("Removing " + tag + " from your servers…"));
    EXPECT_EQ(h->takeChanges(), std::vector{Field::log});

    // The device list is read again last of all.
    bool devicesRead = false;
    // A separate observer, since polling takeChanges here would use up the record that is compared
    // whole further down.
    h->model->observe([&](Field field) { devicesRead = devicesRead || field == Field::devices; });
    ASSERT_TRUE(h->settle([&] { return devicesRead; }));
    EXPECT_THAT(h->model->log(),
                ElementsAre("Removing " + tag + " from your servers…", "✓ Build box",
                            "✗ Sudo box: needs sudo. Run `tarnwick-pair revoke " + tag +
                                "` in a terminal, or remove the line ending in " + tag + " by hand.",
                            "Kept in Paired Devices so you can try again."));
    // Three log changes for the three lines added after the first: one server done, one refused,
    // and the closing note.
    EXPECT_EQ(h->takeChanges(), (std::vector{Field::log, Field::log, Field::log, Field::devices}));
    // The sudo server could not be handled, so the device stays listed for another try even though
    // its key is gone from the plain server.
    EXPECT_THAT(h->model->devices(), UnorderedElementsAre(tag, otherTag));
    EXPECT_EQ(Sshd::authorizedKeys(sshd->login()).find(tag), std::string::npos);
    EXPECT_TRUE(is<PairModel::Failed>(h->model->phase())) << "the phase is not touched";
}

// The second removal's first line replaces the log while the first still runs; both then append, and
// neither brings back the key the other took off the same server.
TEST_F(RevokeDevice, TwoRemovalsOneAfterTheOtherBothAppend)
{
    const auto h = modelWith({plain()});
    h->model->revokeDevice(tag);
    h->model->revokeDevice(otherTag);
    EXPECT_THAT(h->model->log(), ElementsAre("Removing " + otherTag + " from your servers…"));

    int devicesRead = 0;
    // Counts to two because each removal reads the devices again at its end; stopping at the first
    // would leave the second still running.
    h->model->observe([&](Field field) { devicesRead += field == Field::devices; });
    ASSERT_TRUE(h->settle([&] { return devicesRead == 2; }));
    EXPECT_THAT(h->model->log(), ElementsAre("Removing " + otherTag + " from your servers…", "✓ Build box", "✓ Build box"));
    EXPECT_TRUE(h->model->devices().empty());
    EXPECT_EQ(Sshd::authorizedKeys(sshd->login()).find("tarnwick-"), std::string::npos);
}

} // namespace
