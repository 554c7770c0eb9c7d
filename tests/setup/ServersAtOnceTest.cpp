// Setup and revocation working on several servers at once, against the real sshd: the user and the
// phone see exactly what one server after the other gives.
#include "RemoteFixture.hpp"

#include "platform/user/UserInfo.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>

using namespace PairKit;
using TestSupport::Sshd;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The servers of these tests are four extra accounts on one sshd. Connections made through the
// relay leave a record in the events file, from which a test tells whether entries ran side by
// side.
class ServersAtOnce : public RemoteTest {
protected:
    // The option has to be set before the base SetUp, which brings up the sshd with these
    // accounts.
    void SetUp() override
    {
        sshdOptions.extraLogins = 4;
        RemoteTest::SetUp();
    }

    // at() throws for an index past the extra accounts instead of reading beyond them.
    const Sshd::Account& account(std::size_t i) const { return sshd->extraLogins().at(i); }

    // ssh arguments whose connection goes through the relay, which records it in the events file.
    std::vector<std::string> throughRelay(std::vector<std::string> ssh, const std::string& relayOptions = "") const
    {
        // The last argument is the destination, and ssh takes its options before it, so the
        // insertion goes one place before the end. The list must not be empty. ssh replaces %p
        // with the port.
        ssh.insert(ssh.end() - 1, {"-o", "ProxyCommand=" DELAY_RELAY_PATH " --events " + events().string() + " " +
                                             relayOptions + " %p"});
        return ssh;
    }

    // A plain entry for one of the extra accounts.
    PairEntry entryFor(std::size_t i, const std::string& relayOptions = "") const
    {
        return remoteEntry("Box " + std::to_string(i), throughRelay(sshd->sshArgs(Sshd::plainAlias, account(i)), relayOptions),
                           account(i));
    }

    std::filesystem::path events() const { return temp / "connections"; }

    // Whether any relay opened while another was still open.
    bool connectionsOverlapped() const
    {
        // Reads pairs of a word and a process number; the number is only skipped. "open 7, open 8,
        // close 7" counts 1, 2, 1 and reports an overlap at the 2, while "open 7, close 7, open 8"
        // never gets past 1. No records at all gives false.
        std::istringstream lines(temp.read("connections"));
        int open = 0;
        bool overlapped = false;
        for (std::string word, pid; lines >> word >> pid;) {
            open += word == "open" ? 1 : -1;
            overlapped = overlapped || open > 1;
        }
        return overlapped;
    }

    // Puts back the keys of the fixture's own login, so the accounts can still be reached but no
    // longer hold the phone's key.
    void forgetKeys() const
    {
        for (const auto& extra : sshd->extraLogins()) Sshd::writeAuthorizedKeys(extra, Sshd::authorizedKeys(sshd->login()));
    }
};

TEST_F(ServersAtOnce, FourServersAndThisComputerLogAndReturnExactlyWhatOneAtATimeGives)
{
    // The relays wait for each other, so the run only succeeds when all four are connected at once.
    std::vector<PairEntry> together{PairEntry{.name = "This computer", .local = true, .port = sshd->port()}};
    std::vector<PairEntry> oneByOne = together;
    for (std::size_t i = 0; i < 4; ++i) {
        // Only the side-by-side entries wait for a meeting of four. Run one at a time, such relays
        // would wait for connections that can't come, so the other list goes without.
        together.push_back(entryFor(i, "--meet 4"));
        oneByOne.push_back(entryFor(i));
    }
    const SetUpRun sideBySide = setUpWith(together, Prompting::never());
    EXPECT_TRUE(deviceRecordedFirst);

    std::vector<std::string> expected{"Pairing Phone (tarnwick-abcd1234).",
                                      "✓ This computer: key added for " + Platform::loginName()};
    // Though the four run together, each server's two lines are expected next to each other and in
    // list order.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string name = "Box " + std::to_string(i), user = account(i).name;
        expected.insert(expected.end(), {"… " + name + ": adding the key for " + user, "✓ " + name + ": key added for " + user});
        EXPECT_TRUE(sshd->canLogIn(account(i), phoneKey)) << name;
        // The phone's line is appended once and the keys already there stay.
        EXPECT_EQ(Sshd::authorizedKeys(account(i)), Sshd::authorizedKeys(sshd->login()) + phoneLine + "\n") << name;
    }
    EXPECT_THAT(sideBySide.log, ElementsAreArray(expected));

    // Both resets are needed before the second run: the accounts must lack the key again, and the
    // overlapping connections of the first run must not be counted.
    forgetKeys();
    std::filesystem::remove(events());
    EXPECT_EQ(setUpWith(oneByOne, Prompting::never(), 1), sideBySide);
    EXPECT_FALSE(connectionsOverlapped()) << "--jobs 1 still ran servers at once";
}

TEST_F(ServersAtOnce, ARefusingServerInTheMiddleKeepsTheOrderAndTheOthersSucceed)
{
    // Keeps the account of "Box 0" but connects to the alias that refuses, so its messages name
    // account 0.
    PairEntry down = entryFor(0);
    down.name = "Down";
    down.ssh = sshd->sshArgs(Sshd::downAlias);
    const SetUpRun run = setUpWith({entryFor(0), entryFor(1), down, entryFor(2), entryFor(3)}, Prompting::never());

    // One heading, two lines for each of the four good servers and three for "Down": 1 + 8 + 3 =
    // 12. The indexes below rely on it.
    ASSERT_EQ(run.log.size(), 12u);
    EXPECT_EQ(run.log[5], "… Down: adding the key for " + account(0).name);
    EXPECT_THAT(run.log[6], testing::StartsWith("✗ Down: couldn't add the key automatically (ssh: connect to host 127.0.0.1 port "));
    EXPECT_THAT(run.log[7], testing::StartsWith("  ! Down: host keys weren't read"));
    for (const std::size_t i : {0u, 1u, 2u, 3u}) {
        const std::size_t first = i < 2 ? 1 + 2 * i : 8 + 2 * (i - 2);
        const std::string name = "Box " + std::to_string(i);
        EXPECT_EQ(run.log[first], "… " + name + ": adding the key for " + account(i).name);
        EXPECT_EQ(run.log[first + 1], "✓ " + name + ": key added for " + account(i).name);
        EXPECT_TRUE(sshd->canLogIn(account(i), phoneKey)) << name;
    }
    ASSERT_EQ(run.servers.size(), 5u);
    // Past "Down" the box number is one less than the position: position 3 is "Box 2" and position
    // 4 is "Box 3".
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(run.servers[i].name, i == 2 ? "Down" : "Box " + std::to_string(i - (i > 2)));
    EXPECT_EQ(run.servers[2].pending, "Add this device's key for " + account(0).name + " on Down; the computer shows the line.");
}

TEST_F(ServersAtOnce, AnInteractiveRunWithASudoEntryTakesOneServerAtATime)
{
    PairEntry sudo = entryFor(1);
    sudo.name = "Sudo box";
    // This entry goes through the relay too, or its connection would be missing from the overlap
    // check.
    sudo.ssh = throughRelay(sshd->sshArgs(Sshd::adminAlias));
    sudo.user = sshd->target().name;
    sudo.sudo = true;

    const SetUpRun run = setUpWith({entryFor(0), sudo, entryFor(2), entryFor(3)}, Prompting::terminal());
    EXPECT_FALSE(connectionsOverlapped()) << temp.read("connections");
    // An empty record would also pass the overlap check, so the count proves that the four
    // connections were seen: 4 × 2 lines.
    EXPECT_EQ(std::ranges::count(temp.read("connections"), '\n'), 8) << "each entry one connection, opened and closed";
    EXPECT_TRUE(sshd->canLogIn(sshd->target(), phoneKey));
    ASSERT_EQ(run.servers.size(), 4u);
    for (const auto& server : run.servers) EXPECT_FALSE(server.pending) << server.name;
}

TEST_F(ServersAtOnce, RevocationGivesItsLinesInOrderAndKeepsTheDeviceWhenOneServerFails)
{
    // The meeting is of three, not four, because "Down" replaces its ssh arguments and so has no
    // relay to join it.
    const std::vector<PairEntry> entries{entryFor(0, "--meet 3"), entryFor(1, "--meet 3"), entryFor(2, "--meet 3")};
    for (std::size_t i = 0; i < 3; ++i) Sshd::writeAuthorizedKeys(account(i), Sshd::authorizedKeys(sshd->login()) + phoneLine + "\n");
    recordDevice();
    PairEntry down = entryFor(3);
    down.name = "Down";
    down.ssh = sshd->sshArgs(Sshd::downAlias);

    // "Down" stands second, so the lines after it show that a failure neither stops nor reorders
    // the others.
    const auto log = revokeWith({entries[0], down, entries[1], entries[2]});
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "✓ Box 0");
    EXPECT_THAT(log[1], testing::StartsWith("✗ Down: couldn't connect (ssh: connect to host 127.0.0.1 port "));
    EXPECT_THAT(std::vector(log.begin() + 2, log.end()),
                ElementsAre("✓ Box 1", "✓ Box 2", "Kept in Paired Devices so you can try again."));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(sshd->canLogIn(account(i), phoneKey)) << i;
    EXPECT_TRUE(deviceKept());

    // The retry leaves out "Down" and the meeting, which two servers couldn't complete. Both keys
    // are already gone, and that still counts as success, so the device is dropped this time.
    EXPECT_THAT(revokeWith({entryFor(0), entryFor(1)}), ElementsAre("✓ Box 0", "✓ Box 1"));
    EXPECT_FALSE(deviceKept());
}
