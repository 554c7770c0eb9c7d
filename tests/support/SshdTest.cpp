#include "support/Sshd.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pwd.h>

using namespace TestSupport;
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

} // namespace

TEST(SshdFixture, ServesEveryAliasAsDescribedAndLeavesNothingBehind)
{
    if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    auto sshd = Sshd::start();
    int status = 0;

    EXPECT_EQ(ssh(*sshd, Sshd::plainAlias, "id -un", &status), sshd->login().name + "\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ssh(*sshd, Sshd::adminAlias, "sudo -n id -un", &status), "root\n");
    EXPECT_THAT(ssh(*sshd, Sshd::untrustedAlias, "true", &status), HasSubstr("Host key verification failed"));
    EXPECT_EQ(status, 255);
    EXPECT_THAT(ssh(*sshd, Sshd::downAlias, "true", &status), HasSubstr("Connection refused"));
    EXPECT_EQ(status, 255);

    const auto phone = sshd->generatePhoneKey("tarnwick-abcd1234");
    EXPECT_FALSE(sshd->canLogIn(sshd->login(), phone));

    const auto directory = sshd->directory();
    const auto account = sshd->login().name;
    sshd->stop();
    EXPECT_FALSE(std::filesystem::exists(directory));
    EXPECT_EQ(getpwnam(account.c_str()), nullptr);
}
