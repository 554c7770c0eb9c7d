#include "setup/SSHConfig.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

using PairKit::parseSSHConfig;
using PairKit::SSHHost;

namespace {

struct Case {
    const char* what;
    std::string config;
    std::vector<SSHHost> hosts;
};

std::string describe(const std::vector<SSHHost>& hosts)
{
    std::string text;
    for (const SSHHost& host : hosts)
        text += "[" + host.alias + " " + host.hostName.value_or("-") + " " + host.user.value_or("-") + "] ";
    return text;
}

} // namespace

TEST(SSHConfig, ReadsHostsWithTheirFirstAddressAndAccount)
{
    const Case cases[] = {
        {"one block, two names", "Host web db\n  HostName 10.0.0.9\n  User deploy\n",
         {{"web", "10.0.0.9", "deploy"}, {"db", "10.0.0.9", "deploy"}}},
        {"patterns only", "Host *\n  User everyone\nHost a\n", {{"a", std::nullopt, std::nullopt}}},
        {"patterns and negations skipped", "Host !bastion prod web-? *.lan\n User ops\n", {{"prod", std::nullopt, "ops"}}},
        {"keywords in any case, values keep theirs", "HOST Box\n\thostNAME Box.Example.COM\n\tuSeR Admin\n",
         {{"Box", "Box.Example.COM", "Admin"}}},
        {"first value wins", "Host a\n User alice\n User bob\n HostName one\n HostName two\n", {{"a", "one", "alice"}}},
        {"equals forms", "Host=alpha\nHost = beta\nHost =gamma\nHost= delta\n  HostName=10.0.0.1\n",
         {{"alpha"}, {"beta"}, {"gamma"}, {"delta", "10.0.0.1"}}},
        {"Match does not end a block", "Host a\nMatch exec true\n  HostName matched\n  User m\n", {{"a", "matched", "m"}}},
        {"settings before any Host", "User early\nHostName early\nHost a\n", {{"a"}}},
        {"CRLF and tabs", "Host\tweb\r\n\tHostName\t10.0.0.2\r\n\tUser\tdeploy\r\n", {{"web", "10.0.0.2", "deploy"}}},
        {"other line breaks", "Host a\vHostName h\fUser u\u2028Host b\u0085User v\u2029", {{"a", "h", "u"}, {"b", std::nullopt, "v"}}},
        {"comments, blanks and unknown keywords", "# Host hidden\n\n   \nHost a\n  Port 2222\n  IdentityFile ~/.ssh/id\n", {{"a"}}},
        {"a line without a value", "Host\nUser lost\nHost a\n", {{"a"}}},
        {"values keep inner spaces", "Host a\n  User  two  words \n", {{"a", std::nullopt, "two  words"}}},
        {"a name twice, each from its own block", "Host a\n User one\nHost a\n User two\n", {{"a", std::nullopt, "one"}, {"a", std::nullopt, "two"}}},
        {"Include is not followed", "Include other.conf\nHost a\n", {{"a"}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSSHConfig(c.config), c.hosts) << c.what << ": " << describe(parseSSHConfig(c.config));
}

TEST(SSHConfig, ReadsTheFileAndGivesNothingWhenItCannot)
{
    const TestSupport::TempDir dir;
    EXPECT_EQ(PairKit::sshConfigHosts(dir / "missing"), std::vector<SSHHost>{});
    EXPECT_EQ(PairKit::sshConfigHosts(dir.path()), std::vector<SSHHost>{}) << "a directory";
    EXPECT_EQ(PairKit::sshConfigHosts(dir.write("latin1", "Host caf\xe9\n")), std::vector<SSHHost>{}) << "not UTF-8";
    EXPECT_EQ(PairKit::sshConfigHosts(dir.write("config", "Host web\n HostName 10.0.0.9\n")),
              (std::vector<SSHHost>{{"web", "10.0.0.9"}}));
}
