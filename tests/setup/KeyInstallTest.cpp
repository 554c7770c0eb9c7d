/*
 * Installs a phone's public key into authorized_keys, over ssh and on the local disk, and reads
 * the file back to compare its exact contents. The remote tests use the fixture's sshd and pass
 * installRemote an entry, an account name, the key line and whether prompting is allowed; the
 * Outcome tells whether the key went in, why not, or that a terminal is needed. Where it matters,
 * a real login with the phone key confirms the result. The tests without the fixture cover the
 * text helpers and the local installation, which need no server.
 */
#include "RemoteFixture.hpp"

#include "setup/keys/HostKeys.hpp"
#include "setup/keys/KeyInstall.hpp"
#include "support/Daemons.hpp"
#include "support/TempDir.hpp"

#include "protocol/PairingError.hpp"

#include <gmock/gmock.h>

#include <sys/stat.h>

using namespace PairKit;
using TestSupport::Sshd;
using testing::HasSubstr;

namespace {

const std::string untrustedReason =
    "this computer doesn't trust the server yet. Connect once from a terminal (ssh) to trust it, then pair again";

// What OpenSSH itself prints as the fingerprints of this machine's host keys, in file-name order.
std::vector<std::string> sshKeygenFingerprints()
{
    // The fingerprint is the second word ssh-keygen prints, after the bit count. If a run prints
    // nothing, an empty string is still added, so the comparison with the installer's list fails
    // visibly.
    std::vector<std::string> prints;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator("/etc/ssh")) {
        const std::string name = entry.path().filename();
        if (name.starts_with("ssh_host_") && name.ends_with("_key.pub")) files.push_back(entry.path());
    }
    // Directory iteration has no defined order, so sorting is what makes this list comparable with
    // the installer's.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string output;
        TestSupport::runProgram({"/usr/bin/ssh-keygen", "-lf", file}, &output);
        std::istringstream words(output);
        std::string bits, print;
        words >> bits >> print;
        prints.push_back(print);
    }
    return prints;
}

// The mask keeps the set-id and sticky bits as well as the permissions, so comparing with 0700
// also proves that those bits are clear.
mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info{};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST_F(RemoteTest, PlainInstallAddsTheLineOnceRepairsTheLastLineAndLetsThePhoneIn)
{
    const std::string before = Sshd::authorizedKeys(sshd->login());
    // The next step cuts one byte off the end, which is only right if that byte is the line feed.
    ASSERT_EQ(before.back(), '\n');
    Sshd::writeAuthorizedKeys(sshd->login(), before.substr(0, before.size() - 1)); // no final line feed

    const Outcome first = installRemote(plainEntry(), sshd->login().name, phoneLine, Prompting::never());
    EXPECT_TRUE(first.installed);
    EXPECT_FALSE(first.reason);
    EXPECT_EQ(first.hostKeys, sshKeygenFingerprints());
    // Since before still ends in a line feed, this proves that the missing one was put back.
    // Without it the phone's key would be glued to the end of the previous key's line and neither
    // entry would be intact.
    EXPECT_EQ(Sshd::authorizedKeys(sshd->login()), before + phoneLine + "\n");

    // Running again reports success too: installed means that the key is there, not that this run
    // added it.
    const Outcome again = installRemote(plainEntry(), sshd->login().name, phoneLine, Prompting::never());
    EXPECT_TRUE(again.installed);
    EXPECT_EQ(Sshd::authorizedKeys(sshd->login()), before + phoneLine + "\n");
    EXPECT_TRUE(sshd->canLogIn(sshd->login(), phoneKey));
}

TEST_F(RemoteTest, FailedRunsSayWhy)
{
    const Outcome untrusted = installRemote(plainEntry(Sshd::untrustedAlias), "x", phoneLine, Prompting::never());
    // Comparing the whole Outcome also proves that nothing was installed and no host keys were
    // returned alongside the reason.
    EXPECT_EQ(untrusted, (Outcome{.reason = untrustedReason}));

    const Outcome down = installRemote(plainEntry(Sshd::downAlias), "x", phoneLine, Prompting::never());
    EXPECT_FALSE(down.installed);
    EXPECT_TRUE(down.hostKeys.empty());
    ASSERT_TRUE(down.reason);
    // The port is matched by pattern because its number isn't fixed in this test. The rest is
    // ssh's own error line, passed on unchanged.
    EXPECT_THAT(*down.reason, testing::MatchesRegex("ssh: connect to host 127.0.0.1 port [0-9]+: Connection refused"));

    PairEntry sudo = plainEntry();
    sudo.sudo = true;
    const std::string before = Sshd::authorizedKeys(sshd->login());
    // With prompting ruled out, a sudo entry stops at needsTerminal and gives no reason. The
    // comparison of the file afterwards shows that nothing was written before it stopped.
    EXPECT_EQ(installRemote(sudo, sshd->login().name, phoneLine, Prompting::never()), (Outcome{.needsTerminal = true}));
    EXPECT_EQ(Sshd::authorizedKeys(sshd->login()), before);

    PairEntry unreachable = plainEntry();
    unreachable.ssh.reset();
    // An entry without ssh arguments and, below, one with an empty list are treated alike: a
    // default Outcome with no reason.
    EXPECT_EQ(installRemote(unreachable, "x", phoneLine, Prompting::never()), Outcome{});
    unreachable.ssh = std::vector<std::string>{};
    EXPECT_EQ(installRemote(unreachable, "x", phoneLine, Prompting::never()), Outcome{});
}

TEST_F(RemoteTest, InteractiveSudoInstallsIntoTheTargetAccountWithItsOwnership)
{
    // Logs in as one account and installs into another through sudo. The brackets and the # in the
    // name are characters a shell treats specially, so they must do no harm on the way.
    const PairEntry entry{.name = "Web (prod) #1", .ssh = sshd->sshArgs(Sshd::adminAlias), .sudo = true,
                          .user = sshd->target().name};
    const Outcome outcome = installRemote(entry, sshd->target().name, phoneLine, Prompting::terminal());
    EXPECT_TRUE(outcome.installed);
    EXPECT_FALSE(outcome.hostKeys.empty());

    const auto file = sshd->target().home / ".ssh/authorized_keys";
    EXPECT_EQ(Sshd::authorizedKeys(sshd->target()), phoneLine + "\n");
    struct stat info{};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    struct stat home{};
    ASSERT_EQ(stat(sshd->target().home.c_str(), &home), 0);
    // The work is done through sudo, so the new file could end up owned by root. Its owner is
    // compared with that of the home directory, which belongs to the target account.
    EXPECT_EQ(info.st_uid, home.st_uid);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(sshd->canLogIn(sshd->target(), phoneKey));

    // A name the account pattern does not admit never reaches the shell.
    EXPECT_EQ(installRemote(entry, "x;touch /tmp/pwned", phoneLine, Prompting::terminal()), Outcome{});
}

TEST_F(RemoteTest, RestoreconRelabelsTheFolderAndTheFileWhereTheServerHasIt)
{
    // A stand-in that records who called it with what, and fails: the installation must not.
    const auto calls = sshd->directory() / "restorecon-calls";
    // Writable by everyone, because two accounts append to it: the login account in the plain run
    // and root in the sudo run.
    TestSupport::writeFileText(calls, "", std::filesystem::perms(0666));
    const auto restorecon = sshd->toolsDirectory() / "restorecon";
    TestSupport::writeFileText(restorecon,
                               "#!/bin/sh\nprintf '%s %s\\n' \"$(id -un)\" \"$*\" >> " + calls.string() + "\nexit 1\n",
                               std::filesystem::perms(0755));
    const PairEntry sudo{.name = "Sudo box", .ssh = sshd->sshArgs(Sshd::adminAlias), .sudo = true, .user = sshd->target().name};

    EXPECT_TRUE(installRemote(plainEntry(), sshd->login().name, phoneLine, Prompting::never()).installed);
    EXPECT_TRUE(installRemote(sudo, sshd->target().name, phoneLine, Prompting::terminal()).installed);
    const auto folder = [](const Sshd::Account& account) { return (account.home / ".ssh").string(); };
    // One call per installation, with the folder before the file, and run as the account that did
    // the installing. The order of the two lines follows the order of the two runs above.
    EXPECT_EQ(TestSupport::readFileText(calls),
              sshd->login().name + " -F " + folder(sshd->login()) + " " + folder(sshd->login()) + "/authorized_keys\n" +
                  "root -F " + folder(sshd->target()) + " " + folder(sshd->target()) + "/authorized_keys\n");

    // Without it, nothing fails.
    std::filesystem::remove(restorecon);
    // Emptied so that the final check sees only what the runs without the tool would have
    // recorded.
    TestSupport::writeFileText(calls, "", std::filesystem::perms(0666));
    EXPECT_TRUE(installRemote(plainEntry(), sshd->login().name, phoneLine, Prompting::never()).installed);
    EXPECT_TRUE(installRemote(sudo, sshd->target().name, phoneLine, Prompting::terminal()).installed);
    EXPECT_EQ(TestSupport::readFileText(calls), "");
    EXPECT_EQ(Sshd::authorizedKeys(sshd->target()), phoneLine + "\n");
}

TEST(KeyInstall, ReasonIsTheLastErrorLineUnlessTheHostKeyWasRefused)
{
    // Lines are trimmed and blank ones skipped, so "  first", "second" and two blank lines give
    // "second". U+2028, U+0085 and the vertical tab end a line too, which leaves "c" in the third
    // case. A refused host key wins even when another line follows it, and text with nothing but
    // white space gives no reason at all.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Warning: something\nssh: connect to host h port 22: Connection refused\n",
         "ssh: connect to host h port 22: Connection refused"},
        {"  first\r\n\t second \r\n\n  \n", "second"},
        {"a\u2028b\u0085c\x0b", "c"},
        {"", std::nullopt},
        {"\n \n", std::nullopt},
        {"Host key verification failed.\nmore after it\n", untrustedReason},
    };
    for (const auto& [error, reason] : cases) EXPECT_EQ(failureReason(error), reason) << error;
    // Brackets and # are dropped, while letters, digits and spaces stay.
    EXPECT_EQ(promptName("Web (prod) #1"), "Web prod 1");
    // Letters outside ASCII and the hyphen survive. Quotes, the semicolon, the dollar sign and
    // brackets go, so nothing is left that a shell could act on.
    EXPECT_EQ(promptName("caf\u00E9-2 'x'; $(y)"), "caf\u00E9-2 x y");
}

TEST(KeyInstall, LocalInstallCreatesPrivateFilesAndNeverDuplicates)
{
    TestSupport::TempDir home;
    const std::string line = "ecdsa-sha2-nistp256 AAAA tarnwick-abcd1234";
    installLocal(line, home.path());
    EXPECT_EQ(modeOf(home / ".ssh"), 0700u);
    EXPECT_EQ(modeOf(home / ".ssh/authorized_keys"), 0600u);
    EXPECT_EQ(home.read(".ssh/authorized_keys"), line + "\n");
    // The line is already there, so the second call must leave the file as it is.
    installLocal(line, home.path());
    EXPECT_EQ(home.read(".ssh/authorized_keys"), line + "\n");

    // Written without a final line feed, so the installer has to end the other key's line before
    // adding its own.
    home.write(".ssh/authorized_keys", "ssh-ed25519 BBBB other");
    installLocal(line, home.path());
    EXPECT_EQ(home.read(".ssh/authorized_keys"), "ssh-ed25519 BBBB other\n" + line + "\n");

    // The byte 0xFF can't occur in UTF-8. The installer must throw and leave the file untouched
    // rather than rewrite contents it couldn't read as text.
    home.write(".ssh/authorized_keys", "\xFF\n");
    EXPECT_THROW(installLocal(line, home.path()), std::exception);
    EXPECT_EQ(home.read(".ssh/authorized_keys"), "\xFF\n");

    TestSupport::TempDir blocked;
    blocked.write(".ssh", "a file where the directory should be");
    try {
        installLocal(line, blocked.path());
        // Reached only if nothing was thrown; without it the test would pass when the error is
        // missing.
        ADD_FAILURE() << "expected an error";
    } catch (const PairingError& error) {
        // The message names the authorized_keys path, although the obstacle is the plain file
        // sitting at .ssh.
        EXPECT_EQ(error.message(), "can't create " + (blocked / ".ssh/authorized_keys").string());
    }
}
