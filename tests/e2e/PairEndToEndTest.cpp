#include "support/Background.hpp"
#include "support/Sshd.hpp"
#include "support/TempDir.hpp"

#include "setup/HostKeys.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using TestSupport::Sshd;

using TestSupport::runProgram;

// Both ways of reaching the servers: one at a time with prompts allowed, and --batch.
class EndToEnd : public testing::TestWithParam<std::vector<std::string>> {};

INSTANTIATE_TEST_SUITE_P(ServerRuns, EndToEnd, testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--batch"}),
                         [](const auto& info) { return info.param.empty() ? "Interactive" : "Batch"; });

TEST_P(EndToEnd, TwoProcessesPairThenRevokeAgainstARealServer)
{
    const auto with = [](std::vector<std::string> words) {
        words.insert(words.end(), GetParam().begin(), GetParam().end());
        return words;
    };
    if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    const auto sshd = Sshd::start();
    TestSupport::TempDir temp;
    setenv("HOME", (temp / "home").c_str(), 1);
    setenv("TARNWICK_PAIR_CONFIG", (temp / "pair.json").c_str(), 1);
    const std::string tag = "tarnwick-e2e00001";
    const auto phoneKey = sshd->generatePhoneKey(tag);

    nlohmann::json remote{{"name", "Fixture"}, {"ssh", sshd->sshArgs(Sshd::plainAlias)}, {"user", sshd->login().name},
                          {"hosts", {"127.0.0.1"}}, {"port", sshd->port()}};
    temp.write("pair.json", nlohmann::json{{"servers", {{{"name", "This computer"}, {"local", true}}, remote}}}.dump());

    TestSupport::Background pair(with({TARNWICK_PAIR_PATH, "pair", "--yes", "--host", "127.0.0.1"}));
    const auto link = pair.lineStartingWith("tarnwick://", 10);
    ASSERT_TRUE(link) << "pair printed no link: " << pair.transcript();

    std::string scanned;
    ASSERT_EQ(runProgram({TARNWICK_PAIR_PATH, "scan", *link, "--key", phoneKey.string() + ".pub", "--device", "Test phone", "--yes"}, &scanned), 0) << scanned;
    ASSERT_EQ(pair.exitStatus(30), 0);

    const auto servers = nlohmann::json::parse(scanned.substr(scanned.find('[')));
    ASSERT_EQ(servers.size(), 2u) << scanned;
    EXPECT_EQ(servers[0]["name"], "This computer");
    EXPECT_EQ(servers[0]["hosts"], nlohmann::json({"127.0.0.1"}));
    EXPECT_EQ(servers[1]["name"], "Fixture");
    EXPECT_EQ(servers[1]["port"], sshd->port());
    EXPECT_EQ(servers[1]["username"], sshd->login().name);
    for (const auto& server : servers) EXPECT_EQ(server["hostKeys"], nlohmann::json(PairKit::localHostKeys()));
    EXPECT_FALSE(servers[1].contains("pending"));

    EXPECT_TRUE(sshd->canLogIn(sshd->login(), phoneKey));
    EXPECT_THAT(temp.read("home/.ssh/authorized_keys"), testing::HasSubstr(tag));
    std::string devices;
    EXPECT_EQ(runProgram({TARNWICK_PAIR_PATH, "devices"}, &devices), 0);
    EXPECT_EQ(devices, tag + "\n");

    std::string revoked;
    EXPECT_EQ(runProgram(with({TARNWICK_PAIR_PATH, "revoke", tag}), &revoked), 0) << revoked;
    EXPECT_FALSE(sshd->canLogIn(sshd->login(), phoneKey));
    EXPECT_THAT(temp.read("home/.ssh/authorized_keys"), testing::Not(testing::HasSubstr(tag)));
    EXPECT_EQ(runProgram({TARNWICK_PAIR_PATH, "devices"}, &devices), 0);
    EXPECT_EQ(devices, "No paired devices.\n");
}
