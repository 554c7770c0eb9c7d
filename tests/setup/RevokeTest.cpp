/*
 * Checks revocation against a running sshd and against an authorized_keys file in a temporary
 * home. The fixture starts the server and makes the phone's key, and a device record is written
 * before each test. A test then prepares the key lines, revokes by tag, and compares the log, the
 * lines left over and whether the record survived. The record is the shared sign of the outcome:
 * it goes when the entries succeed and stays when one fails or the tag is refused.
 */
#include "RemoteFixture.hpp"

#include "setup/keys/KeyInstall.hpp"

#include <gmock/gmock.h>

using namespace PairKit;
using TestSupport::Sshd;
using testing::ElementsAre;
using testing::MatchesRegex;

class RevokeTest : public RemoteTest {
protected:
    void SetUp() override
    {
        RemoteTest::SetUp();
        // GTEST_SKIP in the base returns only from the base's SetUp, so this one has to stop by
        // itself.
        if (IsSkipped()) return;
        recordDevice();
    }
};

TEST_F(RevokeTest, RemovesTheKeyFromAServerAndKeepsTheOtherLinesInOrder)
{
    const std::string identity = Sshd::authorizedKeys(sshd->login());
    // The phone's line goes between others, so the later comparison shows both that only it is
    // removed and that the order holds. identity brings its own line end.
    Sshd::writeAuthorizedKeys(sshd->login(), "ssh-ed25519 AAAA first\n" + phoneLine + "\n" + identity + "ssh-ed25519 BBBB last\n");
    // Proves that the key works beforehand; otherwise the refused login below would show nothing.
    ASSERT_TRUE(sshd->canLogIn(sshd->login(), phoneKey));

    EXPECT_THAT(revokeWith({plainEntry()}), ElementsAre("✓ Build box"));
    EXPECT_FALSE(sshd->canLogIn(sshd->login(), phoneKey));
    EXPECT_EQ(Sshd::authorizedKeys(sshd->login()), "ssh-ed25519 AAAA first\n" + identity + "ssh-ed25519 BBBB last\n");
    EXPECT_FALSE(deviceKept());

    // Again, with the key gone and then with no file at all: both succeed.
    temp.write("devices/" + std::string(tag) + ".pub", "x\n");
    EXPECT_THAT(revokeWith({plainEntry()}), ElementsAre("✓ Build box"));
    EXPECT_FALSE(deviceKept());
}

TEST_F(RevokeTest, FailuresKeepTheDevice)
{
    PairEntry sudo = plainEntry();
    sudo.name = "Sudo box";
    // revokeWith prompts with Prompting::never() by default, so no password can be asked for and
    // the entry fails with advice instead.
    sudo.sudo = true;
    bool result = false;
    // The down alias is a held port where nothing listens, so no other test's server can answer there.
    EXPECT_THAT(revokeWith({plainEntry(Sshd::downAlias), sudo}, tag, &result),
                ElementsAre(MatchesRegex("✗ Build box: couldn't connect \\(ssh: connect to host 127.0.0.1 port [0-9]+: "
                                         "Connection refused\\)\\. Remove the line ending in tarnwick-abcd1234 from its "
                                         "authorized_keys by hand\\."),
                            "✗ Sudo box: needs sudo. Run `tarnwick-pair revoke tarnwick-abcd1234` in a terminal, or remove "
                            "the line ending in tarnwick-abcd1234 by hand.",
                            "Kept in Paired Devices so you can try again."));
    // True although both servers failed: the result does not report that the key is gone
    // everywhere. The log and the kept record tell that.
    EXPECT_TRUE(result);
    EXPECT_TRUE(deviceKept());
}

TEST_F(RevokeTest, LocalEntryDropsOnlyLinesEndingInTheTag)
{
    // The last line contains the tag but ends in an extra x, so it must stay.
    temp.write("home/.ssh/authorized_keys", "ssh-ed25519 AAAA keep\n" + phoneLine + "\nssh-ed25519 BBBB tarnwick-abcd1234x\n");
    const PairEntry local{.name = "This Mac", .local = true};
    // An entry without ssh arguments gets no log line and does not keep the device record from
    // being removed.
    const PairEntry bare{.name = "No ssh", .hosts = std::vector<std::string>{"h"}};
    EXPECT_THAT(revokeWith({local, bare}), ElementsAre("✓ This Mac"));
    EXPECT_EQ(temp.read("home/.ssh/authorized_keys"), "ssh-ed25519 AAAA keep\nssh-ed25519 BBBB tarnwick-abcd1234x\n");
    EXPECT_FALSE(deviceKept());
}

TEST_F(RevokeTest, RefusedTagsDoNothing)
{
    const std::string before = Sshd::authorizedKeys(sshd->login());
    // In turn: capitals after the dash, seven characters instead of eight, text after a complete
    // tag, and no tag at all.
    for (const std::string bad : {"tarnwick-ABCDEFGH", "tarnwick-abcd123", "tarnwick-abcd1234 x", "x; rm -rf ~"}) {
        // Starts as true, so the false below must have come from revoke.
        bool result = true;
        EXPECT_TRUE(revokeWith({plainEntry()}, bad, &result).empty());
        EXPECT_FALSE(result) << bad;
    }
    EXPECT_EQ(Sshd::authorizedKeys(sshd->login()), before);
    EXPECT_TRUE(deviceKept());
}
