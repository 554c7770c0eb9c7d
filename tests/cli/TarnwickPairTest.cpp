/*
 * Runs the command-line program as a child process and checks its exit status, its printed text
 * and the server list it leaves on disk. The fixture writes an ssh configuration and a one-entry
 * pair.json into a temporary folder and points the child there through environment variables.
 * Commands that end by themselves go through run(); pairings that need a peer or a signal run in
 * the background, and a test waits for their link line before it acts on them. In these tests
 * status 2 means the arguments were refused, and 1 that the work failed or was cancelled.
 */
#include "support/Background.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/SampleKey.hpp"
#include "support/Sshd.hpp"
#include "support/TempDir.hpp"
#include "support/UnusableFile.hpp"

#include "platform/user/UserInfo.hpp"
#include "setup/list/ConfigFile.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <set>
#include <thread>

using testing::HasSubstr;
using TestSupport::runProgram;

// Gives each test the same starting point: the ssh hosts box and web, and a list that holds only
// this computer. A test that needs other files overwrites these before it calls run().
class TarnwickPair : public testing::Test {
protected:
    void SetUp() override
    {
        // A child process inherits the environment, so both variables must be set before the first
        // run().
        setenv("HOME", (temp / "home").c_str(), 1);
        setenv("TARNWICK_PAIR_CONFIG", (temp / "pair.json").c_str(), 1);
        // ssh keeps the first value it finds for a setting, so the Host * block has to stay last:
        // web keeps the account deploy, while box, which names none, gets nobody.
        temp.write("home/.ssh/config", "Host box\n  HostName 192.168.1.20\nHost web\n  User deploy\n  Port 2222\nHost *\n  User nobody\n");
        // This entry counts in the sizes the tests expect: after two successful adds the list
        // holds three.
        temp.write("pair.json", R"({"servers":[{"name":"This computer","local":true}]})");
    }

    // Exit status and everything printed.
    std::pair<int, std::string> run(std::vector<std::string> arguments)
    {
        // The program's path goes in front of the words, so {"add", "box"} becomes path, add, box.
        // The vector is taken by value, which leaves the caller's own list unchanged.
        arguments.insert(arguments.begin(), TARNWICK_PAIR_PATH);
        std::string output;
        const int status = runProgram(arguments, &output);
        return {status, output};
    }

    // Loads the file from disk at each call, so a test sees what the child saved and not what it
    // printed.
    std::vector<PairEntry> servers() const { return PairKit::loadConfig(temp / "pair.json").config.servers; }

    TestSupport::TempDir temp;
};

TEST_F(TarnwickPair, AddTakesHostsFromTheSshConfigAndKeepsTheListRules)
{
    EXPECT_EQ(run({"add", "box"}).first, 0);
    // The space and the comma at the end are deliberate: splitting must trim each address and drop
    // the empty last piece, which leaves two.
    EXPECT_EQ(run({"add", "web", "--name", "Web (prod)", "--hosts", "10.0.0.5, 100.64.0.7 ,"}).first, 0);
    const auto list = servers();
    // Stops the test on a wrong size, because the next lines index the list.
    ASSERT_EQ(list.size(), 3u);
    // The account and port are ssh's own: Host * gives box its account, web keeps its Port.
    EXPECT_EQ(list[1], (PairEntry{.name = "box", .ssh = std::vector<std::string>{"box"}, .user = "nobody",
                                  .hosts = std::vector<std::string>{"192.168.1.20"}}));
    EXPECT_EQ(list[2], (PairEntry{.name = "Web (prod)", .ssh = std::vector<std::string>{"web"}, .user = "deploy",
                                  .hosts = std::vector<std::string>{"10.0.0.5", "100.64.0.7"}, .port = 2222}));

    // The cases run in this order on one list, and the order matters. Once box is removed, the
    // later adds of box can fail only for their own reason and not as duplicates. The last case
    // finds no box, which shows that none of those refused adds was saved.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"add", "box"}, "box is already in the server list."},
        {{"add", "nowhere"}, "There's no host called nowhere in ~/.ssh/config."},
        {{"remove", "box"}, "Removed box."}, // makes room for the next cases
        {{"add", "box", "--user", "Admin"}, "\"Admin\" can't be used as an account"},
        {{"add", "box", "--name", "This computer"}, "There's already a server called This computer."},
        {{"add", "box", "--name", ""}, "can't be empty"},
        {{"add", "box", "--hosts", "a,b,c,d,e,f,g,h,i"}, "The phone takes at most 8 addresses; this entry has 9."},
        {{"remove", "box"}, "There's no server called box."},
    };
    // Only the text is compared, since the row that removes box is a success among refusals.
    for (const auto& [arguments, message] : refused) EXPECT_THAT(run(arguments).second, HasSubstr(message));
    // Three entries less the removed box: this computer and Web (prod).
    EXPECT_EQ(servers().size(), 2u);
}

// Adds run side by side, as a script with `xargs -P` runs them: each edits the file as the others
// left it, so every one is kept.
TEST_F(TarnwickPair, AddsRunningSideBySideAreAllKept)
{
    constexpr int adds = 20;
    std::string sshConfig;
    for (int i = 0; i < adds; ++i) sshConfig += "Host host" + std::to_string(i) + "\n";
    // Replaces the fixture's configuration with host0 to host19, so each add has an alias of its
    // own and none is refused as a duplicate.
    temp.write("home/.ssh/config", sshConfig);
    // Sized before the threads start, so each thread writes its own element and no lock is needed.
    // Growing the vector from the threads would be a data race.
    std::vector<std::pair<int, std::string>> results(adds);
    std::vector<std::thread> processes;
    // The index is captured by value, because the loop changes i while the threads run.
    for (int i = 0; i < adds; ++i) processes.emplace_back([&, i] { results[i] = run({"add", "host" + std::to_string(i)}); });
    // Results may be read only after every thread has been joined.
    for (auto& process : processes) process.join();
    for (const auto& [status, output] : results) EXPECT_EQ(status, 0) << output;

    std::set<std::string> names;
    for (const auto& entry : servers()) names.insert(entry.name);
    // Twenty adds and the fixture's entry make 21 names. Counting distinct names keeps an entry
    // saved twice from making up for one that was lost.
    EXPECT_EQ(names.size(), std::size_t{adds + 1}) << "some adds were lost";
}

TEST_F(TarnwickPair, UsageAndInputErrorsSayWhatIsWrong)
{
    EXPECT_EQ(run({"servers", "--bogus"}).first, 2);
    EXPECT_EQ(run({"frobnicate"}).first, 2);
    EXPECT_EQ(run({"--version"}).first, 0);
    // The link is out of date too, but the missing key file is what gets reported: the key line is
    // read before the link is judged.
    const auto [status, output] = run({"scan", "tarnwick://pair?v=1", "--key", (temp / "none.pub").string()});
    EXPECT_EQ(status, 1);
    EXPECT_THAT(output, HasSubstr("Couldn't read a public key line"));
    // Now the key line can be read, so the complaint moves on to the link's version.
    temp.write("phone.pub", "ecdsa-sha2-nistp256 AAAA tarnwick-abcd1234\n");
    EXPECT_THAT(run({"scan", "tarnwick://pair?v=1", "--key", (temp / "phone.pub").string()}).second,
                HasSubstr("This code is from an older Tarnwick Pair."));
    temp.write("ed25519.pub", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHvLTNlSmF6x4B9AaYXwFyFJeRJm8tC1vKzZz7p5QzVd me@laptop\n");
    // This link has the current version and all its parts, which leaves the kind of key as the
    // thing to refuse.
    EXPECT_THAT(run({"scan", "tarnwick://pair?v=3&k=m&h=127.0.0.1&p=9&c=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                     "--key", (temp / "ed25519.pub").string()})
                    .second,
                HasSubstr("ed25519.pub doesn't hold a key Tarnwick can add. It needs an ECDSA P-256 key "
                          "(ecdsa-sha2-nistp256) whose comment is tarnwick- and 8 lower-case letters or digits"));
    EXPECT_THAT(run({"pair", "--server", "Nope", "--host", "127.0.0.1"}).second,
                HasSubstr("There's no server called Nope in the server list."));
    // The tag has the right prefix and length; only its capital letters make it invalid.
    EXPECT_THAT(run({"revoke", "tarnwick-ABCDEFGH"}).second, HasSubstr("isn't a device tag"));
    temp.write("pair.json", "{not json");
    const auto broken = run({"servers"});
    EXPECT_EQ(broken.first, 1);
    // The message gives the full path and then a reason. The reason's wording is left open, so the
    // check ends at the colon.
    EXPECT_THAT(broken.second, HasSubstr("Couldn't read " + (temp / "pair.json").string() + ": "));
}

// The commands that write the server list.
const std::vector<std::vector<std::string>> listEdits = {{"add", "box"}, {"remove", "This computer"}};

// Puts pair.json into each unreadable state in turn and tries both kinds of edit on it. An edit
// that took an unreadable list for an empty one would overwrite the user's entries, so the file
// must be the same afterwards.
TEST_F(TarnwickPair, EditsOfAListThatCannotBeReadLeaveItAsItIs)
{
    const auto file = temp / "pair.json";
    for (const auto& [what, spoil] : TestSupport::spoilings()) {
        SCOPED_TRACE(what);
        spoil(file);
        // Taken once, before either edit, so the second edit is also compared with the state the
        // spoiling left.
        const std::string before = TestSupport::snapshot(file);
        for (const auto& edit : listEdits) {
            const auto [status, output] = run(edit);
            EXPECT_EQ(status, 1) << edit[0];
            EXPECT_THAT(output, HasSubstr("Couldn't save the server list: " + file.string() +
                                          " couldn't be read, so it was left as it is. Fix or move that file"))
                << edit[0];
            EXPECT_EQ(TestSupport::snapshot(file), before) << edit[0];
        }
        // Clears whatever stands at the path, file or folder, so the next spoiling doesn't build
        // on this one.
        std::filesystem::remove_all(file);
    }
}

// pair.json kept in a dotfiles folder: edits go to the file the link names, the link stays.
TEST_F(TarnwickPair, EditsOfALinkedListGoWhereTheLinkPoints)
{
    temp.write("dotfiles/pair.json", R"({"servers":[{"name":"This computer","local":true}]})");
    // A symbolic link can't be created over an existing name, so the fixture's file has to go
    // first.
    std::filesystem::remove(temp / "pair.json");
    // A relative target is resolved from the folder that holds the link, here the temporary folder
    // itself.
    std::filesystem::create_symlink("dotfiles/pair.json", temp / "pair.json");
    for (const auto& edit : listEdits) {
        EXPECT_EQ(run(edit).first, 0) << edit[0];
        // Checked after each edit: a save that renames a new file over the path would replace the
        // link with a plain file, and the edits would no longer reach the linked one.
        ASSERT_TRUE(std::filesystem::is_symlink(temp / "pair.json")) << edit[0];
    }
    // Reads the target directly and not through the link. One entry, plus box, less this computer,
    // leaves box alone.
    const auto servers = PairKit::loadConfig(temp / "dotfiles/pair.json").config.servers;
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].name, "box");
}

TEST_F(TarnwickPair, BatchRunsAskNothingAndTakeABoundOfServersAtOnce)
{
    const auto [helpStatus, help] = run({"--help"});
    EXPECT_THAT(help, HasSubstr("revoke TAG [--batch [--jobs N]]"));
    EXPECT_THAT(help, HasSubstr("pair [--yes] [--host ADDRESS] [--server NAME]... [--no-qr] [--batch [--jobs N]]"));

    // Covers --jobs without --batch, and then zero, a word and a negative number, in both
    // spellings, "--jobs N" and "--jobs=N". These are errors of usage, hence status 2.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"revoke", "tarnwick-abcd1234", "--jobs", "2"}, "--jobs needs --batch"},
        {{"revoke", "tarnwick-abcd1234", "--batch", "--jobs", "0"}, "--jobs needs a whole number from 1 up"},
        {{"pair", "--batch", "--jobs=two"}, "--jobs needs a whole number from 1 up"},
        {{"pair", "--batch", "--jobs", "-1"}, "--jobs needs a whole number from 1 up"},
    };
    for (const auto& [arguments, message] : refused) {
        const auto [status, output] = run(arguments);
        EXPECT_EQ(status, 2) << output;
        EXPECT_THAT(output, HasSubstr(message));
    }

    // A server that needs sudo is left with its note rather than asking for a password.
    temp.write("pair.json", R"({"servers":[{"name":"This computer","local":true},)"
                            R"({"name":"Sudo box","ssh":["nowhere.invalid"],"sudo":true,"user":"deploy","hosts":["h"]}]})");
    temp.write("devices/tarnwick-abcd1234.pub", "x\n");
    // Three jobs for two servers: a bound above the number of servers is accepted.
    const auto [status, output] = run({"revoke", "tarnwick-abcd1234", "--batch", "--jobs", "3"});
    // One server left undone is enough to make the whole run fail, even though this computer
    // succeeded.
    EXPECT_EQ(status, 1);
    // Both lines are in one string, which also fixes their order as that of the list.
    EXPECT_THAT(output, HasSubstr("✓ This computer\n✗ Sudo box: needs sudo."));
    EXPECT_THAT(output, HasSubstr("Kept in Paired Devices so you can try again."));
}

TEST_F(TarnwickPair, PairShowsACodeThatScansAndCtrlCCancels)
{
    TestSupport::Background pair({TARNWICK_PAIR_PATH, "pair", "--host", "127.0.0.1"});
    const auto link = pair.lineStartingWith("tarnwick://pair?v=3&k=m&h=127.0.0.1&p=", 10);
    ASSERT_TRUE(link) << pair.transcript();
    EXPECT_THAT(pair.transcript(), HasSubstr("\u2588")); // the QR code came first
    // SIGINT is the signal a terminal sends for Ctrl-C. It is sent only after the link has
    // appeared, when the pairing is already under way.
    pair.signal(SIGINT);
    EXPECT_EQ(pair.exitStatus(10), 1);
}

TEST_F(TarnwickPair, BothSidesShowTheSameCodeAsSoonAsItIsKnown)
{
    // The computer's side waits for its user's answer; the phone's side, approving at once, waits for the
    // server list. Each code must already have reached the pipe the other program reads.
    using TestSupport::Background;
    // Without --yes the pairing stops at its question. Nothing is written to its input, so it is
    // still there when both codes are read.
    Background pair({TARNWICK_PAIR_PATH, "pair", "--host", "127.0.0.1", "--no-qr"}, Background::Input::held);
    const auto link = pair.lineStartingWith("tarnwick://", 10);
    ASSERT_TRUE(link) << pair.transcript();
    const auto key = temp / "phone";
    // A real P-256 key whose comment is a valid device tag. The empty -N keeps ssh-keygen from
    // asking for a passphrase, and the public half lands beside the key with .pub added, where the
    // scan looks for it.
    ASSERT_EQ(runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ecdsa", "-b", "256", "-N", "", "-C", "tarnwick-cli00001",
                          "-f", key.string()}),
              0);

    Background scan({TARNWICK_PAIR_PATH, "scan", *link, "--key", key.string() + ".pub", "--yes"});
    // Both lines are awaited while the programs still run. A code left in an output buffer until
    // exit would not arrive in time.
    const auto scanned = scan.lineStartingWith("Matching code: ", 10);
    const auto shown = pair.lineStartingWith("Matching code: ", 10);
    ASSERT_TRUE(scanned) << scan.transcript() << "\n--- pair:\n" << pair.transcript();
    ASSERT_TRUE(shown) << pair.transcript();
    EXPECT_EQ(*scanned, *shown);
    // With no time to wait, an empty result means the program hasn't ended, so its code was shown
    // before the server list came.
    EXPECT_FALSE(scan.exitStatus(0)) << "the phone's side should still wait for the server list";
}

TEST_F(TarnwickPair, ServersMarksWhatThePhoneCannotTake)
{
    // A hand-edited list still loads; `servers` says what is wrong with an entry.
    temp.write("pair.json", R"({"servers":[{"name":"This computer","local":true},)"
                            R"({"name":"web-01","ssh":["web"],"user":"deploy","hosts":["a","b","c","d","e","f","g","h","i"]}]})");
    const auto [status, output] = run({"servers"});
    EXPECT_EQ(status, 0);
    EXPECT_THAT(output, HasSubstr("web-01\n  ssh web\n  account deploy\n  addresses a, b, c, d, e, f, g, h, i\n"
                                  "  ✗ not sent to the phone: the phone takes at most 8 addresses; this entry has 9.\n"));
    // The local entry names no account in the file, so the computer's own login name is listed.
    // Ending the prefix with web-01 shows that no warning stands under this computer.
    EXPECT_THAT(output, testing::StartsWith("This computer\n  this computer\n  account " + Platform::loginName() + "\nweb-01"));
}

// The account listed is the one the key goes to: ssh's own for an alias, none when ssh can't say.
TEST_F(TarnwickPair, ServersShowTheAccountSshLogsInAs)
{
    // ssh finds the home folder in the account database and not through HOME, so the entries name
    // their configuration with -F.
    const std::string config = (temp / "home/.ssh/config").string();
    nlohmann::json servers = nlohmann::json::array();
    // None of the entries has a user of its own. The first gets deploy from the configuration, the
    // second ops because -l on the command line wins over it, and the third nothing because its
    // configuration file doesn't exist.
    servers.push_back({{"name", "alias"}, {"ssh", {"-F", config, "web"}}, {"hosts", {"10.0.0.5"}}});
    servers.push_back({{"name", "given"}, {"ssh", {"-F", config, "-l", "ops", "web"}}, {"hosts", {"10.0.0.6"}}});
    servers.push_back({{"name", "broken"}, {"ssh", {"-F", (temp / "missing").string(), "web"}}, {"hosts", {"10.0.0.7"}}});
    temp.write("pair.json", nlohmann::json{{"servers", servers}}.dump());
    const auto [status, output] = run({"servers"});
    EXPECT_EQ(status, 0);
    // The whole output is compared, so an account line under the broken entry would fail the test.
    EXPECT_EQ(output, "alias\n  ssh -F " + config + " web\n  account deploy\n  addresses 10.0.0.5\n"
                      "given\n  ssh -F " + config + " -l ops web\n  account ops\n  addresses 10.0.0.6\n"
                      "broken\n  ssh -F " + (temp / "missing").string() + " web\n  addresses 10.0.0.7\n"
                      "  ✗ not sent to the phone: needs an address and a user\n");
}

TEST_F(TarnwickPair, PairRefusesMoreServersThanThePhoneTakesBeforeItListens)
{
    nlohmann::json servers = nlohmann::json::array();
    // 70 entries are six over the limit, and without --server all of them count as chosen.
    for (int i = 0; i < 70; ++i) servers.push_back({{"name", "box-" + std::to_string(i)}, {"local", true}});
    temp.write("pair.json", nlohmann::json{{"servers", servers}}.dump());
    const auto [status, output] = run({"pair", "--yes", "--host", "127.0.0.1", "--no-qr"});
    EXPECT_EQ(status, 2);
    // Equality with the whole output shows that no link was printed before the refusal.
    EXPECT_EQ(output, "The phone takes up to 64 servers; 70 are chosen. Choose up to 64 with --server NAME, once for each.\n");
}

// Nothing the phone takes is chosen: each chosen entry's reason, and the pairing never listens.
TEST_F(TarnwickPair, PairWithNothingThePhoneTakesSaysWhyBeforeItListens)
{
    // The third entry has all it needs but isn't chosen in either case, so it must not save the
    // run.
    temp.write("pair.json", R"({"servers":[{"name":"No address","ssh":["box"],"user":"anna"},)"
                            R"({"name":"Nine","ssh":["box"],"user":"anna","hosts":["a","b","c","d","e","f","g","h","i"]},)"
                            R"({"name":"Good","ssh":["box"],"user":"anna","hosts":["10.0.0.5"]}]})");
    const std::string noAddress = "✗ No address: needs an address and a user\n";
    const std::string nine = "✗ Nine: the phone takes at most 8 addresses; this entry has 9.\n";
    const std::string nothing = "Nothing to send: the phone can't take any of the chosen servers.\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--server", "No address", "--server", "Nine"}, noAddress + nine + nothing},
        {{"--server", "Nine"}, nine + nothing},
    };
    for (const auto& [choice, said] : cases) {
        std::vector<std::string> words{"pair", "--yes", "--host", "127.0.0.1", "--no-qr"};
        words.insert(words.end(), choice.begin(), choice.end());
        // The reasons come in list order before the closing sentence, and nothing else is printed,
        // not even a link.
        EXPECT_EQ(run(words), std::make_pair(1, said));
    }
    temp.write("pair.json", R"({"servers":[]})");
    // An empty list has its own sentence, which tells the user how to add a server instead of
    // blaming the chosen ones.
    EXPECT_EQ(run({"pair", "--yes", "--host", "127.0.0.1", "--no-qr"}),
              std::make_pair(1, std::string("Nothing to send: the server list is empty. Add a server with tarnwick-pair add ALIAS.\n")));
    // None of these runs may leave a device behind, not even an empty folder for them.
    EXPECT_FALSE(std::filesystem::exists(temp / "devices"));
}

// The phone takes the list but never says it got it: the outcome says so, and no line says "Paired".
TEST_F(TarnwickPair, PairWithoutAcknowledgementSaysSoAndNothingElse)
{
    TestSupport::Background pair({TARNWICK_PAIR_PATH, "pair", "--yes", "--host", "127.0.0.1", "--no-qr"});
    const auto link = pair.lineStartingWith("tarnwick://", 10);
    ASSERT_TRUE(link) << pair.transcript();
    // The link carries the port and the code, which is all the scripted phone needs to take part.
    const auto parsed = Pairing::Link::parse(*link);
    {
        // The inner block decides when the phone leaves: its connection ends at the closing brace,
        // before the exit status is awaited.
        TestSupport::LoopbackDevice phone(parsed.port, parsed.code);
        ASSERT_TRUE(phone.handshake(Pairing::Request("Test phone", TestSupport::SampleKey::keyLine("tarnwick-cli00002"))));
        const auto response = phone.readResponse(20);
        ASSERT_TRUE(response && *response) << pair.transcript();
        // The one server sent is the fixture's local entry.
        EXPECT_EQ((*response)->size(), 1u);
    } // the phone goes without acknowledging
    EXPECT_EQ(pair.exitStatus(20), 1);
    // The line break at the start and the match at the end make this the last line printed, and a
    // line of its own.
    EXPECT_THAT(pair.transcript(), testing::EndsWith("\nThe iPhone or iPad didn't confirm; it may need pairing again. "
                                                     "It stays in Paired Devices.\n"));
    EXPECT_THAT(pair.transcript(), testing::Not(HasSubstr("Paired:")));
}
