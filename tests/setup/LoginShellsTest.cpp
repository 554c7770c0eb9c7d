// Servers as users have them: accounts whose login shell is not sh, and Dropbear instead of OpenSSH.
// sshd and Dropbear run the remote command through the account's login shell. For each kind: ssh-copy-id
// beside us, pairing twice (the key goes in once) with the host keys where the server keeps them in
// /etc/ssh, and revocation, which keeps the other keys.
#include "RemoteFixture.hpp"

#include "setup/keys/HostKeys.hpp"
#include "support/Daemons.hpp"
#include "support/Dropbear.hpp"

#include <gmock/gmock.h>

#include <unistd.h>

#include <sstream>

using namespace PairKit;
using TestSupport::Dropbear;
using TestSupport::Sshd;
using testing::AllOf;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

constexpr const char* fish = "/usr/bin/fish";
constexpr const char* tcsh = "/usr/bin/tcsh";
constexpr const char* ash = "ash"; // busybox as ash, through a link the test makes

struct ServerCase {
    const char* label;
    const char* shell;     // login shell of the account ssh logs in as
    bool dropbear = false; // served by Dropbear rather than OpenSSH
    bool sudo = false;     // that account installs into the fixture's target account through sudo
};

const ServerCase serverCases[] = {
    {"dash", "/usr/bin/dash"},
    {"bash", "/usr/bin/bash"},
    {"zsh", "/usr/bin/zsh"},
    {"fish", fish},
    {"tcsh", tcsh},
    {"busybox ash", ash},
    {"fish sudo", fish, false, true},
    {"tcsh sudo", tcsh, false, true},
    {"Dropbear sh", "/bin/sh", true},
    {"Dropbear fish", fish, true},
    {"Dropbear tcsh", tcsh, true},
    {"Dropbear fish sudo", fish, true, true},
};

// Dropbear refuses accounts whose shell /etc/shells does not list; the shells' packages list theirs.
bool listedInEtcShells(const std::string& shell)
{
    std::istringstream lines(TestSupport::readFileText("/etc/shells"));
    for (std::string line; std::getline(lines, line);) {
        if (line == shell) return true;
    }
    return false;
}

} // namespace

class LoginShellsTest : public RemoteTest {
protected:
    void SetUp() override
    {
        if (const auto reason = Dropbear::unavailableReason()) GTEST_SKIP() << *reason;
        for (const char* program : {"/usr/bin/zsh", fish, tcsh, "/usr/bin/busybox", "/usr/bin/ssh-copy-id"}) {
            if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is missing; run scripts/setup";
        }
        for (const auto& server : serverCases) {
            if (server.dropbear && !listedInEtcShells(server.shell))
                GTEST_SKIP() << server.shell << " is not in /etc/shells, so Dropbear refuses it; reinstall its package";
        }
        // The accounts must reach the link to busybox.
        std::filesystem::permissions(shells.path(), std::filesystem::perms(0755));
        std::filesystem::create_symlink("/usr/bin/busybox", shells / ash);
        for (const auto& server : serverCases) sshdOptions.loginShells.push_back(shellPath(server));
        RemoteTest::SetUp();
        dropbear = Dropbear::start(*sshd);
        copyIdKey = sshd->generatePhoneKey("copy-id");
        std::filesystem::create_directories(temp / "copy-id-home/.ssh");
    }

    std::filesystem::path shellPath(const ServerCase& server) const
    {
        return std::string_view(server.shell) == ash ? shells / ash : std::filesystem::path(server.shell);
    }

    // ssh-copy-id adding its own test key for the account, from a home of its own. Forced (-f): its check
    // whether the key is there already would log in with the fixture's identity and skip the key.
    int copyId(const ServerCase& server, const Sshd::Account& account, std::string* output) const
    {
        return TestSupport::runProgram({"/usr/bin/env", "HOME=" + (temp / "copy-id-home").string(), "/usr/bin/ssh-copy-id",
                                        "-f", "-i", copyIdKey.string() + ".pub", "-F", sshd->clientConfig(), "-o",
                                        "User=" + account.name, server.dropbear ? Dropbear::alias : Sshd::plainAlias},
                                       output);
    }

    bool canLogIn(const ServerCase& server, const Sshd::Account& account, const std::filesystem::path& key) const
    {
        return server.dropbear ? dropbear->canLogIn(account, key) : sshd->canLogIn(account, key);
    }

    TestSupport::TempDir shells;
    std::unique_ptr<Dropbear> dropbear; // ends before the sshd fixture, whose accounts it serves
    std::filesystem::path copyIdKey;
};

TEST_F(LoginShellsTest, PairingAndRevokingWorkWhateverTheLoginShellAndServer)
{
    const std::string copyIdLine = Sshd::publicKeyLine(copyIdKey.string() + ".pub");
    for (std::size_t i = 0; i < std::size(serverCases); ++i) {
        const ServerCase& server = serverCases[i];
        SCOPED_TRACE(server.label);
        const Sshd::Account& login = sshd->shellLogins()[i];
        const Sshd::Account& target = server.sudo ? sshd->target() : login;

        std::string copyIdOutput;
        const int copyIdStatus = copyId(server, login, &copyIdOutput);
        if (server.dropbear && copyIdStatus != 0) {
            // OpenSSH 9.2's script runs, but on any Dropbear server it writes root's /etc/dropbear/authorized_keys,
            // as on OpenWrt; OpenSSH 10's does that only on OpenWrt itself.
            EXPECT_THAT(copyIdOutput, AllOf(HasSubstr("/etc/dropbear"), HasSubstr("Permission denied")));
        } else {
            EXPECT_EQ(copyIdStatus, 0) << copyIdOutput;
            EXPECT_THAT(Sshd::authorizedKeys(login), HasSubstr("\n" + copyIdLine + "\n"));
            EXPECT_TRUE(canLogIn(server, login, copyIdKey));
        }
        Sshd::writeAuthorizedKeys(target, Sshd::authorizedKeys(target) + "ssh-ed25519 AAAA other-key\n");
        const std::string before = Sshd::authorizedKeys(target);

        PairEntry entry = remoteEntry(server.label, server.dropbear ? dropbear->sshArgs(login) : sshd->sshArgs(Sshd::plainAlias, login),
                                      target);
        entry.sudo = server.sudo;
        const Prompting prompting = server.sudo ? Prompting::terminal() : Prompting::never();
        std::vector<std::string> expectedLog{"Pairing Phone (" + std::string(tag) + ").",
                                             "… " + std::string(server.label) + ": adding the key for " + target.name,
                                             "✓ " + std::string(server.label) + ": key added for " + target.name};
        // Dropbear's box has no OpenSSH host keys, and this computer's known_hosts does not know it.
        if (server.dropbear) {
            expectedLog.push_back("  ! " + std::string(server.label) +
                                  ": host keys weren't read, so Tarnwick will ask you to trust the server the first time.");
        }
        for (int run = 0; run < 2; ++run) {
            const SetUpRun setUp = setUpWith({entry}, prompting);
            EXPECT_THAT(setUp.log, ElementsAreArray(expectedLog));
            ASSERT_EQ(setUp.servers.size(), 1u);
            EXPECT_EQ(setUp.servers[0].hostKeys, server.dropbear ? std::vector<std::string>{} : localHostKeys());
            EXPECT_EQ(Sshd::authorizedKeys(target), before + phoneLine + "\n");
        }
        EXPECT_TRUE(canLogIn(server, target, phoneKey));

        EXPECT_THAT(revokeWith({entry}, tag, nullptr, prompting), ElementsAre("✓ " + std::string(server.label)));
        EXPECT_EQ(Sshd::authorizedKeys(target), before);
        EXPECT_FALSE(deviceKept());
        EXPECT_FALSE(canLogIn(server, target, phoneKey));
    }
}
