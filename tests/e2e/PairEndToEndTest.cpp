/*
 * Pairs and revokes with the real command-line program, one process as the computer and another as
 * the phone. `pair` runs in the background and prints a link, `scan` takes that link with the
 * phone's public key and prints the servers it received as JSON, and logging in to a real sshd
 * with the key shows whether it was installed or removed. HOME and the configuration path point
 * into a temporary directory and must be set before the processes start, since they inherit them.
 * The link must be read before `scan` can run, and `scan` must finish before `pair` is expected to
 * exit.
 */
#include "support/Background.hpp"
#include "support/Loopback.hpp"
#include "support/Sshd.hpp"
#include "support/TempDir.hpp"

#include "setup/keys/HostKeys.hpp"
#include "setup/keys/KeyWords.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using TestSupport::Sshd;

using TestSupport::runProgram;

// Both ways of reaching the servers: one at a time with prompts allowed, and --batch.
class EndToEnd : public testing::TestWithParam<std::vector<std::string>> {};

// The empty list adds no words and gives the Interactive run; the other adds --batch.
INSTANTIATE_TEST_SUITE_P(ServerRuns, EndToEnd, testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--batch"}),
                         [](const auto& info) { return info.param.empty() ? "Interactive" : "Batch"; });

TEST_P(EndToEnd, TwoProcessesPairThenRevokeAgainstARealServer)
{
    // Adds the run's extra words to a command line. Only `pair` and `revoke` go through it, as
    // `scan` and `devices` are the same in both runs.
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
    // One entry of each kind: the local one puts the key into authorized_keys under the temporary
    // HOME, the remote one into the account on the fixture's sshd. Both places are checked after
    // pairing and again after revoking.
    temp.write("pair.json", nlohmann::json{{"servers", {{{"name", "This computer"}, {"local", true}}, remote}}}.dump());

    // In the background, because it has to keep listening while `scan` connects to it.
    TestSupport::Background pair(with({TARNWICK_PAIR_PATH, "pair", "--yes", "--host", "127.0.0.1"}));
    const auto link = pair.lineStartingWith("tarnwick://", 10);
    ASSERT_TRUE(link) << "pair printed no link: " << pair.transcript();

    std::string scanned;
    ASSERT_EQ(runProgram({TARNWICK_PAIR_PATH, "scan", *link, "--key", phoneKey.string() + ".pub", "--device", "Test phone", "--yes"}, &scanned), 0) << scanned;
    // One completed pairing ends `pair` with 0; no signal is needed.
    ASSERT_EQ(pair.exitStatus(30), 0);

    // `scan` may print other text before the list, so parsing starts at the first '['. Without
    // one, find returns npos and substr throws, which fails the test.
    const auto servers = nlohmann::json::parse(scanned.substr(scanned.find('[')));
    ASSERT_EQ(servers.size(), 2u) << scanned;
    EXPECT_EQ(servers[0]["name"], "This computer");
    EXPECT_EQ(servers[0]["hosts"], nlohmann::json({"127.0.0.1"}));
    EXPECT_EQ(servers[1]["name"], "Fixture");
    EXPECT_EQ(servers[1]["port"], sshd->port());
    EXPECT_EQ(servers[1]["username"], sshd->login().name);
    // Both entries lead to this machine, so both must carry its own host keys.
    for (const auto& server : servers) EXPECT_EQ(server["hostKeys"], nlohmann::json(PairKit::localHostKeys()));
    // Only the fixture's entry is checked. The local entry names no port, and whether an ssh
    // server answers there depends on the machine running the test.
    EXPECT_FALSE(servers[1].contains("pending"));

    EXPECT_TRUE(sshd->canLogIn(sshd->login(), phoneKey));
    EXPECT_THAT(temp.read("home/.ssh/authorized_keys"), testing::HasSubstr(tag));
    std::string devices;
    EXPECT_EQ(runProgram({TARNWICK_PAIR_PATH, "devices"}, &devices), 0);
    // The device is listed under the key's tag, not under the "Test phone" given to `scan`. The
    // exact comparison also shows that it is listed once.
    EXPECT_EQ(devices, tag + "\n");

    std::string revoked;
    EXPECT_EQ(runProgram(with({TARNWICK_PAIR_PATH, "revoke", tag}), &revoked), 0) << revoked;
    // Revoking has to undo all three effects of pairing: the login on the server, the line in the
    // local authorized_keys, and the entry in the device list.
    EXPECT_FALSE(sshd->canLogIn(sshd->login(), phoneKey));
    EXPECT_THAT(temp.read("home/.ssh/authorized_keys"), testing::Not(testing::HasSubstr(tag)));
    EXPECT_EQ(runProgram({TARNWICK_PAIR_PATH, "devices"}, &devices), 0);
    EXPECT_EQ(devices, "No paired devices.\n");
}

// Entries that leave the account to ssh: an alias whose User is in the ssh configuration, and a sudo
// entry without a user. The phone is sent the accounts ssh logs in as, and `revoke` in the terminal takes
// the key off both.
TEST(AccountEndToEnd, EntriesWithoutAUserGetTheAccountSshLogsInAs)
{
    if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    const auto sshd = Sshd::start();
    TestSupport::TempDir temp;
    setenv("HOME", (temp / "home").c_str(), 1);
    setenv("TARNWICK_PAIR_CONFIG", (temp / "pair.json").c_str(), 1);
    const std::string tag = "tarnwick-e2e00003";
    const auto phoneKey = sshd->generatePhoneKey(tag);
    // Neither entry has a "user", unlike those in the other tests, so the names expected below
    // can't have come from pair.json.
    const nlohmann::json alias{{"name", "Alias"}, {"ssh", sshd->sshArgs(Sshd::plainAlias)}, {"hosts", {"127.0.0.1"}},
                               {"port", sshd->port()}};
    const nlohmann::json sudo{{"name", "Sudo"}, {"ssh", sshd->sshArgs(Sshd::adminAlias)}, {"sudo", true},
                              {"hosts", {"127.0.0.1"}}, {"port", sshd->port()}};
    temp.write("pair.json", nlohmann::json{{"servers", {alias, sudo}}}.dump());

    // Not in batch mode: the sudo entry needs the terminal.
    TestSupport::Background pair({TARNWICK_PAIR_PATH, "pair", "--yes", "--no-qr", "--host", "127.0.0.1"});
    const auto link = pair.lineStartingWith("tarnwick://", 10);
    ASSERT_TRUE(link) << "pair printed no link: " << pair.transcript();
    std::string scanned;
    ASSERT_EQ(runProgram({TARNWICK_PAIR_PATH, "scan", *link, "--key", phoneKey.string() + ".pub", "--yes"}, &scanned), 0) << scanned;
    ASSERT_EQ(pair.exitStatus(30), 0) << pair.transcript();

    const auto servers = nlohmann::json::parse(scanned.substr(scanned.find('[')));
    ASSERT_EQ(servers.size(), 2u) << scanned;
    // The two entries differ in account although they share address and port: the alias gives the
    // login account, the sudo entry the admin account.
    EXPECT_EQ(servers[0]["username"], sshd->login().name);
    EXPECT_EQ(servers[1]["username"], sshd->admin().name);
    for (const auto& server : servers) EXPECT_FALSE(server.contains("pending")) << server.dump();
    EXPECT_TRUE(sshd->canLogIn(sshd->login(), phoneKey));
    // The sudo entry's key must work for the admin account itself, the one whose name the phone
    // was sent.
    EXPECT_TRUE(sshd->canLogIn(sshd->admin(), phoneKey));

    std::string revoked;
    EXPECT_EQ(runProgram({TARNWICK_PAIR_PATH, "revoke", tag}, &revoked), 0) << revoked;
    // One line for each entry, under its name in the list; the logins below then show that the
    // keys are really gone.
    EXPECT_THAT(revoked, testing::HasSubstr("✓ Alias\n"));
    EXPECT_THAT(revoked, testing::HasSubstr("✓ Sudo\n"));
    EXPECT_FALSE(sshd->canLogIn(sshd->login(), phoneKey));
    EXPECT_FALSE(sshd->canLogIn(sshd->admin(), phoneKey));
    std::string devices;
    EXPECT_EQ(runProgram({TARNWICK_PAIR_PATH, "devices"}, &devices), 0);
    EXPECT_EQ(devices, "No paired devices.\n");
}

// What the phone takes, checked before anything is installed, with the real `scan` as the phone.
class PhoneLimitsEndToEnd : public testing::Test {
protected:
    // Starts a fresh server, key and HOME for each test. After a skip `sshd` stays null, which is
    // harmless because the test body doesn't run.
    void SetUp() override
    {
        if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
        sshd = Sshd::start();
        setenv("HOME", (temp / "home").c_str(), 1);
        setenv("TARNWICK_PAIR_CONFIG", (temp / "pair.json").c_str(), 1);
        phoneKey = sshd->generatePhoneKey("tarnwick-e2e00002");
        before = Sshd::authorizedKeys(sshd->login());
    }

    // A remote entry that differs from the others only in its name. However many a list holds,
    // they all lead to the same account, so one login check covers them.
    nlohmann::json entry(const std::string& name) const
    {
        return {{"name", name}, {"ssh", sshd->sshArgs(Sshd::plainAlias)}, {"user", sshd->login().name},
                {"hosts", {"127.0.0.1"}}, {"port", sshd->port()}};
    }

    // Replaces the whole list. Call it before pair(), whose process finds the file through
    // TARNWICK_PAIR_CONFIG.
    void writeList(const nlohmann::json& servers) const { temp.write("pair.json", nlohmann::json{{"servers", servers}}.dump()); }

    // Pairs with the real scan; the computer's transcript, and the list the phone printed (null when it failed).
    std::pair<std::string, nlohmann::json> pair(std::vector<std::string> choice = {}) const
    {
        // `choice` holds further arguments, such as --server with a name; left empty, the whole
        // list is offered.
        std::vector<std::string> words{TARNWICK_PAIR_PATH, "pair", "--yes", "--batch", "--no-qr", "--host", "127.0.0.1"};
        words.insert(words.end(), choice.begin(), choice.end());
        TestSupport::Background computer(words);
        const auto link = computer.lineStartingWith("tarnwick://", 10);
        // Returns null instead of asserting, since ASSERT macros work only in functions that
        // return void. Callers must check is_null() before they index the list, and can print the
        // transcript as the reason.
        if (!link) return {computer.transcript(), nullptr};
        std::string scanned;
        // The status is kept until the computer's process has ended, so that the transcript
        // returned is complete even when the scan failed.
        const int scanStatus = runProgram({TARNWICK_PAIR_PATH, "scan", *link, "--key", phoneKey.string() + ".pub", "--yes"}, &scanned);
        EXPECT_EQ(computer.exitStatus(30), 0) << computer.transcript();
        if (scanStatus != 0) return {computer.transcript() + "\n--- scan:\n" + scanned, nullptr};
        return {computer.transcript(), nlohmann::json::parse(scanned.substr(scanned.find('[')))};
    }

    TestSupport::TempDir temp;
    std::unique_ptr<Sshd> sshd;
    std::filesystem::path phoneKey;
    std::string before; // the login's authorized_keys before any pairing
};

TEST_F(PhoneLimitsEndToEnd, MoreServersThanThePhoneTakesStopBeforeListeningAndAChoiceGoesThrough)
{
    nlohmann::json servers = nlohmann::json::array();
    // 70 entries are 6 over the limit of 64 named in the message below.
    for (int i = 0; i < 70; ++i) servers.push_back(entry("box-" + std::to_string(i)));
    writeList(servers);

    std::string refused;
    // Runs in the foreground: the refusal comes before listening, so the process ends without a
    // phone. Its status is 2, and the message is all it prints.
    EXPECT_EQ(runProgram({TARNWICK_PAIR_PATH, "pair", "--yes", "--no-qr", "--host", "127.0.0.1"}, &refused), 2);
    EXPECT_EQ(refused, "The phone takes up to 64 servers; 70 are chosen. Choose up to 64 with --server NAME, once for each.\n");
    // The refusal must leave nothing behind: the account's keys are unchanged and no devices
    // directory was created.
    EXPECT_EQ(Sshd::authorizedKeys(sshd->login()), before);
    EXPECT_FALSE(std::filesystem::exists(temp / "devices"));

    // The list still holds 70 entries, but only the 3 chosen count against the limit, so pairing
    // goes ahead. The last of them, box-69, arrives at index 2.
    const auto [transcript, received] = pair({"--server", "box-3", "--server", "box-40", "--server", "box-69"});
    ASSERT_FALSE(received.is_null()) << transcript;
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2]["name"], "box-69");
    EXPECT_THAT(transcript, testing::HasSubstr("Paired: 3 servers sent to the device."));
    EXPECT_TRUE(sshd->canLogIn(sshd->login(), phoneKey));
}

TEST_F(PhoneLimitsEndToEnd, OneServerSentIsSaidInTheSingular)
{
    writeList(nlohmann::json::array({entry("Fixture")}));
    const auto [transcript, received] = pair();
    ASSERT_FALSE(received.is_null()) << transcript;
    EXPECT_EQ(received.size(), 1u);
    // The line breaks on both sides make this match a whole line, so "1 servers" or text added to
    // the line would fail.
    EXPECT_THAT(transcript, testing::HasSubstr("\nPaired: 1 server sent to the device.\n"));
}

// One entry of each kind the phone can't take beside good ones: the phone accepts the reply, the good
// servers are in it, and the computer names the others with the rule each breaks.
TEST_F(PhoneLimitsEndToEnd, EntriesThePhoneCannotTakeAreNamedAndTheOthersReachIt)
{
    // Four entries that each break one rule: a name of 130 characters against 128, nine addresses
    // against eight, port 70000 against 65535, and an empty name.
    nlohmann::json longName = entry(std::string(130, 'n')), nine = entry("web-01"), port = entry("Port"), noName = entry("");
    // The same address nine times: repeats count towards the limit, so this entry is refused with
    // "has 9".
    nine["hosts"] = std::vector<std::string>(9, "127.0.0.1");
    port["port"] = 70'000;
    const auto quiet = TestSupport::closedPort();
    // Seven entries, of which four are refused and three sent. The good ones stand between and
    // after the bad ones, so the indexes below also show that the rest keep their order and leave
    // no gaps.
    writeList({longName, entry("Fixture"), nine, port, noName,
               {{"name", "This computer"}, {"local", true}, {"port", quiet}},
               {{"name", "Also here"}, {"local", true}, {"port", sshd->port()}}});

    const auto [transcript, received] = pair();
    ASSERT_FALSE(received.is_null()) << transcript;
    ASSERT_EQ(received.size(), 3u) << received.dump(2);
    EXPECT_EQ(received[0]["name"], "Fixture");
    EXPECT_FALSE(received[0].contains("pending"));
    EXPECT_EQ(received[1]["name"], "This computer");
    // A local entry whose port nobody answers is still sent, but marked as pending. The phone gets
    // the note, while the computer's transcript has its own wording, checked below.
    EXPECT_EQ(received[1]["pending"], PairKit::Words::noSshServerNote());
    EXPECT_EQ(received[2]["name"], "Also here");
    EXPECT_FALSE(received[2].contains("pending")) << "the fixture's sshd answers there";
    // The first element is a std::string, and a braced list in a range-for needs one element type,
    // so the plain literals are wrapped. The line break added in the loop checks that each message
    // ends there.
    for (const std::string& line : {"✗ " + std::string(130, 'n') + ": the phone takes names of at most 128 characters; this entry's has 130.",
                                   std::string("✗ web-01: the phone takes at most 8 addresses; this entry has 9."),
                                   std::string("✗ Port: the phone takes ports from 1 to 65535; this entry has 70000."),
                                   std::string("✗ (no name): the phone needs a name; this entry has none."),
                                   "  ! This computer: " + PairKit::Words::noSshServer(),
                                   std::string("Paired: 3 servers sent to the device.")}) {
        EXPECT_THAT(transcript, testing::HasSubstr(line + "\n"));
    }
    EXPECT_THAT(transcript, testing::Not(testing::HasSubstr("! Also here")));
    EXPECT_TRUE(sshd->canLogIn(sshd->login(), phoneKey));
}
