// The accounts of entries that leave them to ssh: asked off the main queue, shown when ssh answers.

#include "ModelFixture.hpp"

#include "platform/user/UserInfo.hpp"
#include "setup/list/ConfigFile.hpp"

#include <gmock/gmock.h>

using namespace ModelTest;
using testing::Contains;
using testing::ElementsAre;
using Strings = std::vector<std::string>;

namespace {

TEST(ServerAccounts, SshIsAskedOffTheMainQueueAndWhatItCantTellLosesItsTick)
{
    const TestSupport::TempDir sshDir;
    const std::string config = sshDir.write("config", "Host web\n  User deploy\n").string();
    const std::string missing = (sshDir / "missing").string();
    const PairConfig list{{
        {.name = "alias", .ssh = Strings{"-F", config, "web"}, .hosts = Strings{"10.0.0.5"}},
        {.name = "broken", .ssh = Strings{"-F", missing, "web"}, .hosts = Strings{"10.0.0.6"}},
        {.name = "given", .ssh = Strings{"-F", config, "web"}, .user = "ops", .hosts = Strings{"10.0.0.7"}},
    }};
    Harness h(PairKit::encodeConfig(list));
    const auto& servers = h.model->config().servers;
    const auto accounts = [&] {
        Strings shown;
        for (const PairEntry& entry : servers) shown.push_back(h.model->account(entry).value_or("?"));
        return shown;
    };

    // Nothing from ssh reaches the model before the main queue runs again: the answers come from elsewhere.
    EXPECT_THAT(accounts(), ElementsAre("?", "?", "ops"));
    EXPECT_THAT(h.model->selected(), ElementsAre("alias", "broken", "given")) << "judged by their other fields meanwhile";
    EXPECT_EQ(h.model->phoneRefusal(servers[1]), std::nullopt);
    h.takeChanges();

    ASSERT_TRUE(h.settle([&] { return accounts()[0] == "deploy"; }));
    EXPECT_THAT(accounts(), ElementsAre("deploy", "?", "ops"));
    EXPECT_EQ(h.model->phoneRefusal(servers[1]), "needs an address and a user");
    EXPECT_THAT(h.model->selected(), ElementsAre("alias", "given"));
    EXPECT_EQ(h.takeChanges(), (std::vector{Field::accounts, Field::selected}));

    // The ssh configuration changed: a reload asks again, and ticks what the phone can take meanwhile.
    sshDir.write("config", "Host web\n  User www\n");
    sshDir.write("missing", "");
    h.model->reload();
    EXPECT_THAT(accounts(), ElementsAre("?", "?", "ops"));
    EXPECT_THAT(h.model->selected(), ElementsAre("alias", "broken", "given"));
    ASSERT_TRUE(h.settle([&] { return accounts()[0] == "www"; }));
    EXPECT_THAT(accounts(), ElementsAre("www", Platform::loginName(), "ops")); // ssh's default: an empty file now
    EXPECT_THAT(h.model->selected(), ElementsAre("alias", "broken", "given"));
}

// A list that names every account never runs ssh, and publishes nothing about accounts.
TEST(ServerAccounts, EntriesThatNameTheirAccountNeedNoAnswer)
{
    Harness h(R"({"servers":[{"name":"Here","local":true},{"name":"b","ssh":["me@b"],"hosts":["b"]}]})");
    EXPECT_EQ(h.model->account(h.model->config().servers[0]), "tester");
    EXPECT_EQ(h.model->account(h.model->config().servers[1]), "me");
    h.model->reload();
    h.queue->drain();
    EXPECT_THAT(h.takeChanges(), testing::Not(Contains(Field::accounts)));
}

} // namespace
