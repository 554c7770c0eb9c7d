// The account rule, with the real `ssh -G` as the authority for what ssh logs in as.
#include "support/TempDir.hpp"

#include "platform/user/UserInfo.hpp"
#include "setup/phone/PhoneLimits.hpp"
#include "setup/sshconfig/Account.hpp"

#include <gtest/gtest.h>

using namespace PairKit;
using Strings = std::vector<std::string>;

namespace {

class Account : public testing::Test {
protected:
    // Stands for this computer's login name; ssh's own default is the real one.
    static constexpr const char* localLogin = "anna";

    PairEntry remote(Strings ssh, std::optional<std::string> user = std::nullopt) const
    {
        return {.name = "r", .ssh = std::move(ssh), .user = std::move(user), .hosts = Strings{"10.0.0.5"}};
    }
    Strings through(const std::string& file, Strings arguments) const
    {
        arguments.insert(arguments.begin(), {"-F", file});
        return arguments;
    }

    TestSupport::TempDir dir;
    const std::string config =
        dir.write("config", "Host web\n  User deploy\nHost box\n  HostName 192.0.2.1\nMatch host lab\n  User labuser\n").string();
};

TEST_F(Account, OneRuleAskingSshOnlyWhatTheEntryDoesNotSay)
{
    const std::string sshDefault = Platform::loginName();
    const struct {
        PairEntry entry;
        std::optional<std::string> account;
        bool asksSsh;
    } cases[] = {
        {{.name = "here", .local = true}, localLogin, false},
        {{.name = "here", .local = true, .ssh = Strings{"web"}, .user = "bob"}, "bob", false},
        {remote(through(config, {"web"}), "bob"), "bob", false},
        {remote(through(config, {"alice@web"})), "alice", false},
        {remote({"@@web"}), "web", false}, // the first non-empty piece, as the destination is split
        {remote({"@"}), std::nullopt, false},
        {remote({}), std::nullopt, false},
        {{.name = "no ssh", .hosts = Strings{"h"}}, std::nullopt, false},
        // ssh's own answer: its configuration (Host and Match), -l, -o, and its default, the login name.
        {remote(through(config, {"web"})), "deploy", true},
        {remote(through(config, {"lab"})), "labuser", true},
        {remote(through(config, {"box"})), sshDefault, true},
        {remote(through(config, {"-p", "2222", "box"})), sshDefault, true},
        {remote(through(config, {"-l", "ops", "web"})), "ops", true},
        {remote(through(config, {"-oUser=cli", "box"})), "cli", true},
        // ssh refuses: no account.
        {remote(through((dir / "missing").string(), {"web"})), std::nullopt, true},
        {remote(through(config, {"-p", "2222"})), std::nullopt, true},
        // A destination that reads as an option is never given to ssh as one.
        {remote(through(config, {"web", "-lops"})), std::nullopt, true},
    };
    for (const auto& c : cases) {
        const std::string shown = c.entry.ssh ? testing::PrintToString(*c.entry.ssh) : "(no ssh)";
        EXPECT_EQ(entryAccount(c.entry, localLogin), c.account) << shown;
        Strings asked;
        const auto recorded = entryAccount(c.entry, localLogin, [&](const Strings& arguments) {
            asked = arguments;
            return std::optional<std::string>("told");
        });
        EXPECT_EQ(!asked.empty(), c.asksSsh) << shown;
        if (c.asksSsh) {
            EXPECT_EQ(asked, *c.entry.ssh) << "ssh is asked with the entry's own arguments";
            EXPECT_EQ(recorded, "told") << shown;
        }
    }
}

// What the phone is sent and what it is refused for follow the same account.
TEST_F(Account, ThePhoneGetsTheAccountSshLogsInAs)
{
    const auto record = deviceRecord(remote(through(config, {"web"})), {}, localLogin);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->username, "deploy");

    EXPECT_EQ(phoneRefusal(remote(through((dir / "missing").string(), {"web"})), localLogin), "needs an address and a user");
    const auto answers = [](std::optional<std::string> account) {
        return [account](const Strings&) { return account; };
    };
    EXPECT_EQ(phoneRefusal(remote({"web"}), localLogin, answers("Admin")), "needs an address and a user");
    EXPECT_EQ(phoneRefusal(remote({"web"}), localLogin, answers("admin")), std::nullopt);
    EXPECT_EQ(phoneCount({remote({"a"}), remote({"b"}), remote({"c@d"})}, localLogin, answers(std::nullopt)), 1u);
}

} // namespace
