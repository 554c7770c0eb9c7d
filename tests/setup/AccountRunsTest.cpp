// Set-up and revocation against the real sshd: the phone is sent the account the key went to, and
// revocation takes the key off that same account, however the entry names it.
#include "RemoteFixture.hpp"

#include <gmock/gmock.h>

using namespace PairKit;
using TestSupport::Sshd;
using testing::ElementsAre;

namespace {

class AccountRunsTest : public RemoteTest {
protected:
    static constexpr const char* bareAlias = "bare"; // a Host block without a User line

    void SetUp() override
    {
        sshdOptions.extraLogins = 2;
        RemoteTest::SetUp();
        if (IsSkipped()) return;
        sshd->addHost(bareAlias, sshd->port(), sshd->directory() / "known_hosts");
    }

    PairEntry entry(const std::string& name, std::vector<std::string> ssh, std::optional<std::string> user = std::nullopt,
                    bool sudo = false) const
    {
        ssh.insert(ssh.begin(), {"-F", sshd->clientConfig().string()});
        return PairEntry{.name = name, .ssh = std::move(ssh), .sudo = sudo ? std::optional(true) : std::nullopt,
                         .user = std::move(user), .hosts = std::vector<std::string>{"127.0.0.1"}, .port = sshd->port()};
    }
};

// In the terminal, where sudo entries run; the fixture's admin may sudo without a password.
TEST_F(AccountRunsTest, ThePhoneGetsTheAccountTheKeyWentToAndRevocationFindsIt)
{
    const Sshd::Account& login = sshd->login();
    const Sshd::Account& other = sshd->extraLogins()[0];
    const Sshd::Account& named = sshd->extraLogins()[1];
    const struct {
        PairEntry entry;
        const Sshd::Account& account;
    } cases[] = {
        {entry("user@host", {other.name + "@" + Sshd::plainAlias}), other},
        {entry("alias with a User line", {Sshd::plainAlias}), login},
        {entry("alias without one, -l", {"-l", other.name, bareAlias}), other},
        {entry("user", {"-l", named.name, bareAlias}, named.name), named},
        {entry("sudo with user", {Sshd::adminAlias}, sshd->target().name, true), sshd->target()},
        {entry("sudo without user", {Sshd::adminAlias}, std::nullopt, true), sshd->admin()},
    };
    for (const auto& [entry, account] : cases) {
        SCOPED_TRACE(entry.name);
        const SetUpRun run = setUpWith({entry}, Prompting::terminal());
        ASSERT_EQ(run.servers.size(), 1u) << testing::PrintToString(run.log);
        EXPECT_EQ(run.servers[0].username, account.name);
        EXPECT_EQ(run.servers[0].pending, std::nullopt);
        EXPECT_TRUE(sshd->canLogIn(account, phoneKey));

        EXPECT_THAT(revokeWith({entry}, tag, nullptr, Prompting::terminal()), ElementsAre("✓ " + entry.name));
        EXPECT_FALSE(sshd->canLogIn(account, phoneKey));
        EXPECT_FALSE(deviceKept());
    }
}

} // namespace
