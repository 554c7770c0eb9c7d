/*
 * Checks the sshd fixture from outside, by running the real ssh client against it and comparing
 * output and exit status. Both tests skip with the fixture's own reason where it can't run, and
 * each starts a server of its own. One helper runs a command in batch mode, the other answers
 * ssh's prompts through a script. The steps of the first test depend on their order, because the
 * known hosts file starts empty and is filled on the way.
 */
#include "support/Sshd.hpp"

#include "support/Daemons.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pwd.h>

#include <filesystem>

using namespace TestSupport;
using testing::EndsWith;
using testing::HasSubstr;

namespace {

std::string ssh(const Sshd& sshd, const std::string& alias, const std::string& command, int* status)
{
    std::vector<std::string> argv{"/usr/bin/ssh", "-o", "BatchMode=yes"};
    for (const auto& arg : sshd.sshArgs(alias)) argv.push_back(arg);
    argv.push_back(command);
    std::string output;
    *status = runProgram(argv, &output);
    return output;
}

// ssh through an askpass program that gives the fixture's password and trusts any server it is asked about.
std::string sshWithAskpass(const Sshd& sshd, const std::vector<std::string>& destination, int* status)
{
    const auto askpass = sshd.directory() / "answer";
    // ssh passes its prompt as the first argument: one that contains "password" gets the password,
    // any other gets yes. The single quotes keep the password's spaces, so it must not contain a
    // single quote itself.
    writeFileText(askpass, std::string("#!/bin/sh\ncase \"$1\" in *password*) echo '") + Sshd::password +
                               "';; *) echo yes;; esac\n",
                  std::filesystem::perms::owner_all);
    // env sets the variables for this one child only. With "force", ssh asks the program even when
    // a terminal is present or no display is set.
    std::vector<std::string> argv{"/usr/bin/env", "SSH_ASKPASS=" + askpass.string(), "SSH_ASKPASS_REQUIRE=force",
                                  "/usr/bin/ssh"};
    argv.insert(argv.end(), destination.begin(), destination.end());
    argv.push_back("id -un");
    std::string output;
    *status = runProgram(argv, &output);
    return output;
}

} // namespace

TEST(SshdFixture, PasswordAccountsTakeOnlyThePasswordAndTheUnknownAliasAsksToTrust)
{
    if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    auto sshd = Sshd::start(Sshd::Options{.passwordLogins = 2});
    ASSERT_EQ(sshd->passwordLogins().size(), 2u);
    const auto& account = sshd->passwordLogins()[1];
    int status = 0;

    EXPECT_FALSE(std::filesystem::exists(account.home / ".ssh"));
    EXPECT_FALSE(sshd->canLogIn(account, sshd->identity()));
    EXPECT_EQ(sshWithAskpass(*sshd, sshd->sshArgs(Sshd::plainAlias, account), &status), account.name + "\n");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(sshd->canLogIn(sshd->passwordLogins()[0], sshd->identity()));

    // Batch mode cannot answer the trust question; an answer of yes records the server's key.
    EXPECT_THAT(ssh(*sshd, Sshd::unknownAlias, "true", &status), HasSubstr("Host key verification failed"));
    // 255 is ssh's own failure status, so the remote command did not run.
    EXPECT_EQ(status, 255);
    EXPECT_EQ(readFileText(sshd->unknownKnownHosts()), "");
    // ssh may print its notice about the recorded key first, so only the last line is compared;
    // the leading line feed makes the name match as a whole line.
    EXPECT_THAT(sshWithAskpass(*sshd, sshd->sshArgs(Sshd::unknownAlias), &status), EndsWith("\n" + sshd->login().name + "\n"));
    EXPECT_THAT(readFileText(sshd->unknownKnownHosts()), HasSubstr("[127.0.0.1]:" + std::to_string(sshd->port())));
    // The same batch mode call that failed above now succeeds, since the key is on record.
    EXPECT_EQ(ssh(*sshd, Sshd::unknownAlias, "id -un", &status), sshd->login().name + "\n");
}

TEST(SshdFixture, ServesEveryAliasAsDescribedAndLeavesNothingBehind)
{
    if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    auto sshd = Sshd::start();
    int status = 0;

    EXPECT_EQ(ssh(*sshd, Sshd::plainAlias, "id -un", &status), sshd->login().name + "\n");
    EXPECT_EQ(status, 0);
    // With -n sudo fails instead of asking for a password, so "root" proves the rule.
    EXPECT_EQ(ssh(*sshd, Sshd::adminAlias, "sudo -n id -un", &status), "root\n");
    EXPECT_THAT(ssh(*sshd, Sshd::untrustedAlias, "true", &status), HasSubstr("Host key verification failed"));
    EXPECT_EQ(status, 255);
    EXPECT_THAT(ssh(*sshd, Sshd::downAlias, "true", &status), HasSubstr("Connection refused"));
    EXPECT_EQ(status, 255);

    const auto phone = sshd->generatePhoneKey("tarnwick-abcd1234");
    EXPECT_FALSE(sshd->canLogIn(sshd->login(), phone));

    // Copied before stop(), to look for what they name afterwards.
    const auto directory = sshd->directory();
    const auto account = sshd->login().name;
    sshd->stop();
    EXPECT_FALSE(std::filesystem::exists(directory));
    EXPECT_EQ(getpwnam(account.c_str()), nullptr);
}
