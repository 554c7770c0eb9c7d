#include "RemoteFixture.hpp"

#include "support/EnvironmentVariable.hpp"
#include "support/Loopback.hpp"

#include "platform/language/Language.hpp"
#include "platform/user/UserInfo.hpp"
#include "protocol/PublicKey.hpp"
#include "setup/keys/HostKeys.hpp"
#include "setup/keys/KeyWords.hpp"
#include "setup/local/NetworkFacts.hpp"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <fstream>

#include <gmock/gmock.h>

using namespace PairKit;
using TestSupport::Sshd;
using testing::ElementsAre;

namespace {

using Messages = std::vector<std::pair<std::string, std::string>>;

// A gettext catalogue (.mo) holding `messages`, for `language` under `folder`: without a hash table, so
// gettext looks the messages up by binary search in msgid order.
void writeCatalogue(const std::filesystem::path& folder, const std::string& language, Messages messages)
{
    messages.emplace_back("", "Content-Type: text/plain; charset=UTF-8\n");
    std::ranges::sort(messages);
    const auto count = static_cast<std::uint32_t>(messages.size());
    std::vector<std::uint32_t> words{0x950412de, 0, count, 28, 28 + 8 * count, 0, 28 + 16 * count};
    std::string strings;
    std::uint32_t at = 28 + 16 * count;
    const auto place = [&](const std::string& text) {
        words.push_back(static_cast<std::uint32_t>(text.size()));
        words.push_back(at + static_cast<std::uint32_t>(strings.size()));
        strings += text + '\0';
    };
    for (const auto& message : messages) place(message.first);
    for (const auto& message : messages) place(message.second);
    std::filesystem::create_directories(folder / language / "LC_MESSAGES");
    std::ofstream file(folder / language / "LC_MESSAGES" / (std::string(Language::textDomain) + ".mo"), std::ios::binary);
    file.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * sizeof words[0]));
    file << strings;
}

} // namespace

// Its setUpWith hides the one of RemoteTest, so the tests here and in the derived fixture get the
// extra check without asking for it.
class SetUpTest : public RemoteTest {
protected:
    SetUpRun setUpWith(const std::vector<PairEntry>& entries, const Prompting& prompting = Prompting::never())
    {
        // The name carries an invisible zero-width space after "Phone". The logs are expected to
        // say plain "Phone 15", so each heading compared below also checks that the character is
        // dropped.
        SetUpRun run = RemoteTest::setUpWith(entries, prompting, maxServersAtOnce, "Phone\u200B 15");
        // The check gives a problem or nothing. It runs for an empty list as well, which therefore
        // has to be acceptable to the phone.
        EXPECT_FALSE(Pairing::checkServers(run.servers)) << "servers the phone would refuse";
        return run;
    }

    // The key line is not regular-expression text, so the message is matched in two plain pieces.
    testing::Matcher<std::string> refused(const std::string& name, const std::string& user) const
    {
        // The first piece stops before the port number and the second starts after it, so the port
        // itself is not compared.
        return testing::AllOf(
            testing::StartsWith("✗ " + name + ": couldn't add the key automatically (ssh: connect to host 127.0.0.1 port "),
            testing::EndsWith(": Connection refused). Add this line to " + user + "'s ~/.ssh/authorized_keys there:\n" + phoneLine));
    }
};

// The fixture's sshd stands for this computer's own SSH server.
TEST_F(SetUpTest, LocalEntryIsOneLineAndUsesThisComputersFacts)
{
    // The entry gives no addresses and no user, so both must come from this computer.
    const SetUpRun run = setUpWith({PairEntry{.name = "This Mac", .local = true, .port = sshd->port()}});
    EXPECT_THAT(run.log, ElementsAre("Pairing Phone 15 (tarnwick-abcd1234).", "✓ This Mac: key added for " + Platform::loginName()));
    ASSERT_EQ(run.servers.size(), 1u);
    std::vector<std::string> hosts{"192.0.2.1"};
    // The second address is expected only on a machine that has a Tailscale address, so the test
    // holds with and without one. The order counts, as the lists are compared whole.
    if (const auto tailscale = tailscaleAddress()) hosts.push_back(*tailscale);
    EXPECT_EQ(run.servers[0], (Pairing::Server{.name = "This Mac", .hosts = hosts, .port = sshd->port(),
                                               .username = Platform::loginName(), .hostKeys = localHostKeys()}));
    // Compared as a whole file: the key is there once, with nothing around it. The device record
    // holds the same line.
    EXPECT_EQ(temp.read("home/.ssh/authorized_keys"), phoneLine + "\n");
    EXPECT_EQ(temp.read("devices/tarnwick-abcd1234.pub"), phoneLine + "\n");
}

// The log speaks the user's language; the notes the phone receives stay English, though one of them is
// the same sentence as a log line.
TEST_F(SetUpTest, TheLogIsInTheUsersLanguageAndThePhonesNotesStayEnglish)
{
    const std::string noServer = PairKit::Words::noSshServerNote();
    writeCatalogue(temp / "locale", "de",
                   {{noServer, "Auf diesem Computer läuft kein SSH-Server."},
                    {"{name}: key added for {user}", "{name}: Schlüssel für {user} hinzugefügt"},
                    {"{name}: {reason}", "{name} – {reason}"}});
    const TestSupport::EnvironmentVariable folder("TARNWICK_LOCALE_DIR", (temp / "locale").string());
    const TestSupport::EnvironmentVariable language("LANGUAGE", "de");
    const TestSupport::EnvironmentVariable messages("LC_ALL", "de_DE.UTF-8");
    Language::setUp();
    if (std::string(std::setlocale(LC_MESSAGES, nullptr)) != "de_DE.UTF-8") GTEST_SKIP() << "no de_DE.UTF-8 locale here";

    const SetUpRun run = setUpWith({PairEntry{.name = "Hier", .local = true, .port = TestSupport::closedPort()}});
    std::setlocale(LC_ALL, "C");
    EXPECT_THAT(run.log, ElementsAre("Pairing Phone 15 (tarnwick-abcd1234).",
                                     "✓ Hier: Schlüssel für " + Platform::loginName() + " hinzugefügt",
                                     "  ! Hier – Auf diesem Computer läuft kein SSH-Server."));
    ASSERT_EQ(run.servers.size(), 1u);
    EXPECT_EQ(run.servers[0].pending, noServer);
}

TEST_F(SetUpTest, LocalFileErrorsNameTheFile)
{
    // A directory at the file's path makes reading fail with a fixed system message, which the log
    // and the pending text must both carry.
    std::filesystem::create_directories(temp / "home/.ssh/authorized_keys");
    const SetUpRun run = setUpWith({PairEntry{.name = "This computer", .local = true, .port = sshd->port()}});
    const std::string problem = "can't read " + (temp / "home/.ssh/authorized_keys").string() + ": Is a directory";
    EXPECT_THAT(run.log, ElementsAre("Pairing Phone 15 (tarnwick-abcd1234).", "✗ This computer: " + problem));
    // The failed entry is still sent, so the phone can show what is missing.
    ASSERT_EQ(run.servers.size(), 1u);
    // Optional fails when there is no pending text at all, so nothing is dereferenced unchecked.
    EXPECT_THAT(run.servers[0].pending, testing::Optional(testing::EndsWith(": " + problem)));
}

TEST_F(SetUpTest, RemoteEntriesLogEachStepInOrder)
{
    PairEntry ok = plainEntry();
    ok.name = "Good";
    PairEntry down = plainEntry(Sshd::downAlias);
    down.name = "Down";
    down.user.reset(); // the account comes from the destination
    // The last ssh argument is the destination. With the user field empty, "deploy" can only come
    // from the part before the @, and the log and the server must both show it.
    down.ssh->back() = "deploy@" + down.ssh->back();
    PairEntry sudo = plainEntry();
    sudo.name = "Sudo";
    sudo.sudo = true;
    // A user is given and only the addresses are missing, so the address alone causes the skip.
    const PairEntry noHosts{.name = "Nowhere", .ssh = sshd->sshArgs(Sshd::plainAlias), .user = "me"};
    PairEntry capital = plainEntry();
    capital.name = "Capital";
    // A capital letter is not allowed in an account, so this entry counts as having no usable user
    // although the field is filled, and it gets the same line as "Nowhere".
    capital.user = "Admin";

    // No prompting is the default here, so the sudo entry can't ask for a password and has to end
    // in instructions.
    const SetUpRun run = setUpWith({ok, down, noHosts, sudo, capital});
    EXPECT_TRUE(deviceRecordedFirst);
    const std::string login = sshd->login().name;
    // The two skipped entries have no "adding the key" line, because they are turned away before
    // an attempt. The host key warning follows only the two entries whose keys couldn't be read.
    EXPECT_THAT(run.log,
                ElementsAre("Pairing Phone 15 (tarnwick-abcd1234).",
                            "… Good: adding the key for " + login, "✓ Good: key added for " + login,
                            "… Down: adding the key for deploy", refused("Down", "deploy"),
                            "  ! Down: host keys weren't read, so Tarnwick will ask you to trust the server the first time.",
                            "✗ Nowhere: needs an address and a user; skipped",
                            "… Sudo: adding the key for " + login,
                            "✗ Sudo: adding a key for " + login + " needs sudo, which only the tarnwick-pair command can "
                            "ask for. Run it in a terminal, or add this line to " + login + "'s ~/.ssh/authorized_keys:\n" + phoneLine,
                            "  ! Sudo: host keys weren't read, so Tarnwick will ask you to trust the server the first time.",
                            "✗ Capital: needs an address and a user; skipped"));

    // Five entries went in and two were skipped, so positions shift: the server at 2 is "Sudo",
    // the fourth entry.
    ASSERT_EQ(run.servers.size(), 3u);
    EXPECT_EQ(run.servers[0], (Pairing::Server{.name = "Good", .hosts = {"127.0.0.1"}, .port = sshd->port(),
                                               .username = login, .hostKeys = localHostKeys()}));
    EXPECT_EQ(run.servers[1].username, "deploy");
    // The pending text only points to the computer. The key line itself appears in the log alone.
    EXPECT_EQ(run.servers[1].pending, "Add this device's key for deploy on Down; the computer shows the line.");
    EXPECT_TRUE(run.servers[1].hostKeys.empty());
    EXPECT_EQ(run.servers[2].pending, "Add this device's key for " + login +
                                          " on Sudo: it needs sudo, so run tarnwick-pair in a terminal on the computer.");
    // "Good" and "Sudo" name the same account, so the key found here is the one "Good" added.
    EXPECT_TRUE(sshd->canLogIn(sshd->login(), phoneKey));
}

// Two accounts besides the fixture's own, one of them made read-only.
class SetUpFaultTest : public SetUpTest {
protected:
    // Set before the base SetUp, because the accounts are made when the fixture's sshd is brought
    // up.
    void SetUp() override
    {
        sshdOptions.extraLogins = 2;
        SetUpTest::SetUp();
    }
};

TEST_F(SetUpFaultTest, FaultsOfTheOutsideWorldFailTheirEntryAndTheRunGoesOn)
{
    // Nothing may be written where the key must go: home, .ssh and authorized_keys are read-only.
    const Sshd::Account& readOnly = sshd->extraLogins()[0];
    std::filesystem::permissions(readOnly.home / ".ssh/authorized_keys", std::filesystem::perms::owner_read);
    std::filesystem::permissions(readOnly.home / ".ssh", std::filesystem::perms(0500));
    std::filesystem::permissions(readOnly.home, std::filesystem::perms(0555));
    // The target account's authorized_keys is a directory; sudo writes there as root.
    std::filesystem::create_directories(sshd->target().home / ".ssh/authorized_keys");
    PairEntry directory = remoteEntry("Directory", sshd->sshArgs(Sshd::adminAlias), sshd->target());
    directory.sudo = true;
    // sshd is killed once the first entry that reaches it is done.
    afterLine = [&](const std::string& line) {
        if (line.starts_with("✓ Before the kill")) sshd->stopServer();
    };

    // In the terminal, so that the sudo entry runs and the entries go strictly one after the other.
    const SetUpRun run = setUpWith({plainEntry(readOnly, "Read-only"), directory, plainEntry(sshd->login(), "Before the kill"),
                                    plainEntry(sshd->extraLogins()[1], "After the kill"),
                                    PairEntry{.name = "This computer", .local = true, .port = TestSupport::closedPort()}},
                                   Prompting::terminal());
    const std::string readOnlyName = readOnly.name, target = sshd->target().name, after = sshd->extraLogins()[1].name;
    const auto failed = [&](const std::string& name, const std::string& user, const std::string& reason) {
        return testing::AllOf(testing::StartsWith("✗ " + name + ": couldn't add the key automatically" + reason),
                              testing::EndsWith(". Add this line to " + user + "'s ~/.ssh/authorized_keys there:\n" + phoneLine));
    };
    EXPECT_THAT(run.log,
                ElementsAre("Pairing Phone 15 (tarnwick-abcd1234).",
                            "… Read-only: adding the key for " + readOnlyName,
                            failed("Read-only", readOnlyName, " (sh: 1: cannot create " + (readOnly.home / ".ssh/authorized_keys").string() + ": Permission denied)"),
                            "… Directory: adding the key for " + target,
                            failed("Directory", target, ""),
                            "… Before the kill: adding the key for " + sshd->login().name,
                            "✓ Before the kill: key added for " + sshd->login().name,
                            "… After the kill: adding the key for " + after,
                            failed("After the kill", after, " (ssh: connect to host 127.0.0.1 port " + std::to_string(sshd->port()) + ": Connection refused)"),
                            testing::StartsWith("  ! After the kill: host keys weren't read"),
                            "✓ This computer: key added for " + Platform::loginName(),
                            "  ! This computer: This computer has no SSH server running, so the phone can't sign in "
                            "here yet. Install one with `sudo apt install openssh-server`."));

    ASSERT_EQ(run.servers.size(), 5u);
    const std::string shownThere = "; the computer shows the line.";
    EXPECT_EQ(run.servers[0].pending, "Add this device's key for " + readOnlyName + " on Read-only" + shownThere);
    EXPECT_EQ(run.servers[1].pending, "Add this device's key for " + target + " on Directory" + shownThere);
    EXPECT_EQ(run.servers[2].pending, std::nullopt);
    EXPECT_EQ(run.servers[3].pending, "Add this device's key for " + after + " on After the kill" + shownThere);
    // No SSH server here: the key is still added, and the phone hears why it can't sign in yet.
    EXPECT_EQ(run.servers[4].pending, PairKit::Words::noSshServerNote());
    EXPECT_THAT(run.keyAdded, ElementsAre(false, false, true, false, true)) << "whatever the notes say";
    EXPECT_TRUE(std::filesystem::is_directory(sshd->target().home / ".ssh/authorized_keys"));
    EXPECT_EQ(temp.read("home/.ssh/authorized_keys"), phoneLine + "\n");
}

// With no servers to set up, the run still writes the heading and the device's public key.
TEST_F(SetUpTest, AnEmptyListOnlyRecordsTheDevice)
{
    const SetUpRun run = setUpWith({});
    EXPECT_THAT(run.log, ElementsAre("Pairing Phone 15 (tarnwick-abcd1234)."));
    EXPECT_TRUE(run.servers.empty());
    EXPECT_EQ(temp.read("devices/tarnwick-abcd1234.pub"), phoneLine + "\n");
}

// Each entry the phone would refuse is named with the rule it breaks and left out before anything runs
// for it; the others are set up and reach the phone.
TEST_F(SetUpFaultTest, EntriesThePhoneWouldRefuseAreLeftOutAndNamed)
{
    const Sshd::Account& untouched = sshd->extraLogins()[0];
    const auto bad = [&](std::string name, auto edit) {
        PairEntry entry = plainEntry(untouched, std::move(name));
        edit(entry);
        return entry;
    };
    const std::string longName(130, 'n');
    const SetUpRun run = setUpWith({
        bad("Nine", [](PairEntry& e) { e.hosts = std::vector<std::string>(9, "127.0.0.1"); }),
        bad(longName, [](PairEntry&) {}),
        bad("Port", [](PairEntry& e) { e.port = 70'000; }),
        bad("", [](PairEntry&) {}),
        plainEntry(sshd->login(), "Good"),
        PairEntry{.name = "Here", .local = true, .hosts = std::vector<std::string>{}},
        PairEntry{.name = "Long account", .local = true, .user = std::string(65, 'u'), .port = sshd->port()},
    });
    const std::string login = sshd->login().name;
    EXPECT_THAT(run.log,
                ElementsAre("Pairing Phone 15 (tarnwick-abcd1234).",
                            "✗ Nine: the phone takes at most 8 addresses; this entry has 9.",
                            "✗ " + longName + ": the phone takes names of at most 128 characters; this entry's has 130.",
                            "✗ Port: the phone takes ports from 1 to 65535; this entry has 70000.",
                            "✗ (no name): the phone needs a name; this entry has none.",
                            "… Good: adding the key for " + login, "✓ Good: key added for " + login,
                            "✗ Here: the phone needs an address; this entry has none.",
                            "✗ Long account: the phone takes accounts of at most 64 characters; this entry's has 65."));
    ASSERT_EQ(run.servers.size(), 1u);
    EXPECT_EQ(run.servers[0].name, "Good");
    EXPECT_THAT(run.keyAdded, ElementsAre(false, false, false, false, true, false, false));
    EXPECT_FALSE(sshd->canLogIn(untouched, phoneKey));
    EXPECT_FALSE(std::filesystem::exists(temp / "home/.ssh/authorized_keys"));
}

// known_hosts holds another key for the server: ssh refuses it, and the phone gets the key this computer
// trusts, so that it refuses the server's as ssh did.
TEST_F(SetUpTest, ChangedHostKeyIsNamedAndThePhoneGetsTheKnownKey)
{
    const auto otherKey = sshd->generatePhoneKey("someone-else");
    const std::string otherLine = Sshd::publicKeyLine(otherKey.string() + ".pub");
    const auto knownHosts = temp / "known_hosts_changed";
    const std::string target = "[127.0.0.1]:" + std::to_string(sshd->port());
    std::ofstream(knownHosts) << target << " " << otherLine << "\n";
    sshd->addHost("changed", sshd->port(), knownHosts);
    PairEntry changed = remoteEntry("Changed", sshd->sshArgs("changed", sshd->login()), sshd->login());

    for (const auto& prompting : {Prompting::never(), Prompting::terminal()}) {
        const SetUpRun run = setUpWith({changed}, prompting);
        EXPECT_THAT(run.log,
                    ElementsAre("Pairing Phone 15 (tarnwick-abcd1234).", "… Changed: adding the key for " + sshd->login().name,
                                "✗ Changed: its host key is not the one this computer knows: it may have been reinstalled, "
                                "or someone may be in between. Check it, then remove the old key with `ssh-keygen -f '" +
                                    knownHosts.string() + "' -R '" + target + "'` and pair again.",
                                "  · Changed: host keys taken from this computer's known_hosts."));
        ASSERT_EQ(run.servers.size(), 1u);
        EXPECT_EQ(run.servers[0].hostKeys, std::vector<std::string>{*Pairing::fingerprint(otherLine)});
        EXPECT_EQ(run.servers[0].pending, PairKit::Words::changedHostKeyPending("Changed"));
        EXPECT_THAT(run.keyAdded, ElementsAre(false));
        EXPECT_FALSE(sshd->canLogIn(sshd->login(), phoneKey));
    }
}
