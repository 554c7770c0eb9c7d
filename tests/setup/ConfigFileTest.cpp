#include "setup/PairKit.hpp"

#include "platform/user/UserInfo.hpp"
#include "support/TempDir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

using testing::HasSubstr;
using TestSupport::TempDir;

namespace {

// A final newline adds no empty item, but empty lines inside the text are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::string line;
    for (const char c : text) {
        if (c == '\n') out.push_back(std::exchange(line, {}));
        else line += c;
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

// Runs the probe program with extra environment settings (through env, which also clears variables
// given as "-u NAME" and changes directory with "-C DIR").
PairKit::RunResult probe(std::vector<std::string> envArguments, const std::vector<std::string>& probeArguments)
{
    // env reads its own options and NAME=value settings first, then the program, then that
    // program's arguments, so the order of these two steps matters.
    envArguments.push_back(SETUP_PROBE_PATH);
    envArguments.insert(envArguments.end(), probeArguments.begin(), probeArguments.end());
    return PairKit::run("/usr/bin/env", envArguments);
}

// Has to agree with the name loadConfig gives the entry it creates, including the fallback when
// the computer name can't be found.
std::string thisComputer() { return Platform::computerName().value_or("This computer"); }

} // namespace

TEST(ServerListJSON, WritesSortedPrettyTextWithEscapedSlashes)
{
    const PairConfig config{{PairEntry{.name = "web",
                                       .local = false,
                                       .ssh = std::vector<std::string>{"-i", "~/.ssh/id", "admin@web"},
                                       .sudo = false,
                                       .user = "deploy",
                                       .hosts = std::vector<std::string>{"10.0.0.9"},
                                       .port = 2222},
                             PairEntry{.name = "only a name"}}};
    // The text is compared byte for byte: keys in alphabetical order, "/" written as "\/", a
    // newline at the end. Members that were not set are left out instead of written as null, as
    // the second entry shows.
    EXPECT_EQ(PairKit::encodeConfig(config), R"({
  "servers": [
    {
      "hosts": [
        "10.0.0.9"
      ],
      "local": false,
      "name": "web",
      "port": 2222,
      "ssh": [
        "-i",
        "~\/.ssh\/id",
        "admin@web"
      ],
      "sudo": false,
      "user": "deploy"
    },
    {
      "name": "only a name"
    }
  ]
}
)");
    EXPECT_EQ(PairKit::decodeConfig(PairKit::encodeConfig(config)), config);
    EXPECT_EQ(PairKit::encodeConfig(PairConfig{}), "{\n  \"servers\": []\n}\n");
}

TEST(ServerListJSON, ReadsAnyLayoutAndIgnoresUnknownKeys)
{
    const PairConfig config = PairKit::decodeConfig(
        R"({"extra":1,"servers":[{"name":"a\/b","colour":"red","port":22,"hosts":[],"local":true}]})");
    ASSERT_EQ(config.servers.size(), 1u);
    // The empty hosts list must stay a list with nothing in it, apart from ssh, which was absent
    // and so stays unset.
    EXPECT_EQ(config.servers[0], (PairEntry{.name = "a/b", .local = true, .hosts = std::vector<std::string>{}, .port = 22}));
    EXPECT_THAT(PairKit::encodeConfig(config), testing::Not(HasSubstr("colour")));
    EXPECT_THAT(PairKit::encodeConfig(config), testing::Not(HasSubstr("extra")));
}

TEST(ServerListJSON, RefusesUnusableContentSayingWhatIsWrong)
{
    // Each complaint is a part of the expected message. A server with a usable name is quoted by
    // it and others are counted from 1, so the nameless second entry is "Server 2". 1e999 is too
    // large for a double and is refused as JSON, as is the byte 0xff, which is not valid UTF-8.
    // 9223372036854775808 is one above the largest signed 64-bit integer, so it parses but is no
    // integer the port can take.
    const std::pair<std::string, std::string> cases[] = {
        {"", "isn't valid JSON"},
        {"{\"servers\": [", "isn't valid JSON"},
        {"not json", "isn't valid JSON"},
        {"{\"servers\": [{\"name\": \"a\", \"port\": 1e999}]}", "isn't valid JSON"},
        {"{\"servers\":[{\"name\":\"\xff\"}]}", "isn't valid JSON"},
        {"[]", "must hold a JSON object"},
        {"{}", "has no \"servers\" list"},
        {"{\"server\": []}", "has no \"servers\" list"},
        {"{\"servers\": {}}", "\"servers\" must be a list"},
        {"{\"servers\": [5]}", "Server 1 must be an object, not 5"},
        {"{\"servers\": [{\"name\":\"a\"}, {\"user\":\"x\"}]}", "Server 2 has no \"name\""},
        {"{\"servers\": [{\"name\": 7}]}", "\"name\" of server 1 must be a string, not 7"},
        {"{\"servers\": [{\"name\":\"web\",\"port\":\"22\"}]}", "\"port\" of the server \"web\" must be an integer, not \"22\""},
        {"{\"servers\": [{\"name\":\"web\",\"port\":22.5}]}", "\"port\" of the server \"web\" must be an integer"},
        {"{\"servers\": [{\"name\":\"web\",\"port\":9223372036854775808}]}", "must be an integer"},
        {"{\"servers\": [{\"name\":\"web\",\"local\":\"yes\"}]}", "\"local\" of the server \"web\" must be true or false"},
        {"{\"servers\": [{\"name\":\"web\",\"sudo\":1}]}", "\"sudo\" of the server \"web\" must be true or false"},
        {"{\"servers\": [{\"name\":\"web\",\"user\":null}]}", "\"user\" of the server \"web\" must be a string, not null"},
        {"{\"servers\": [{\"name\":\"web\",\"ssh\":\"web\"}]}", "\"ssh\" of the server \"web\" must be a list of strings"},
        {"{\"servers\": [{\"name\":\"web\",\"hosts\":[\"a\",1]}]}", "\"hosts\" of the server \"web\" must be a list of strings"},
    };
    for (const auto& [text, complaint] : cases) {
        try {
            PairKit::decodeConfig(text);
            // Reached when nothing was thrown. It records a failure without leaving the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const PairKit::ConfigError& error) {
            EXPECT_THAT(error.what(), HasSubstr(complaint)) << text;
        }
    }
}

TEST(ServerListFile, FirstLoadCreatesThisComputerThenReadsIt)
{
    const TempDir dir;
    // Neither "deep" nor "er" exists yet, so the first load has to create the parent folders too.
    const auto file = dir / "deep" / "er" / "pair.json";
    const PairKit::LoadedConfig first = PairKit::loadConfig(file);
    const PairConfig expected{{PairEntry{.name = thisComputer(), .local = true}}};
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.config, expected);
    EXPECT_EQ(dir.read("deep/er/pair.json"), PairKit::encodeConfig(expected));

    // The content is the same as before, so `created` is what tells a caller that the file was
    // already there.
    const PairKit::LoadedConfig second = PairKit::loadConfig(file);
    EXPECT_FALSE(second.created);
    EXPECT_EQ(second.config, expected);
}

TEST(ServerListFile, SavingKeepsFalseAndAbsentApartAndDropsUnknownKeys)
{
    const TempDir dir;
    const auto file = dir.write("pair.json", R"({"servers":[{"name":"a","sudo":false,"future":[1,2]},{"name":"b"}]})");
    PairConfig config = PairKit::loadConfig(file).config;
    // An explicit false and an absent value are different states of the optional, and saving must
    // not merge them: the first entry keeps its "sudo", the second gets none.
    EXPECT_EQ(config.servers[0], (PairEntry{.name = "a", .sudo = false}));
    EXPECT_EQ(config.servers[1], PairEntry{.name = "b"});

    PairKit::saveConfig(config, file);
    const std::string text = dir.read("pair.json");
    EXPECT_THAT(text, HasSubstr("\"sudo\": false"));
    EXPECT_THAT(text, testing::Not(HasSubstr("future")));
    EXPECT_EQ(PairKit::loadConfig(file).config, config);
    // Only the file itself: the temporary file has been renamed into place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ServerListFile, UnusableFileIsReportedAndLeftUntouched)
{
    const std::pair<std::string, std::string> cases[] = {
        {"{\"servers\": [", "isn't valid JSON"},
        {"{\"name\": \"no list\"}", "has no \"servers\" list"},
        {"{\"servers\": [{\"name\": \"web\", \"port\": \"22\"}]}", "\"port\" of the server \"web\" must be an integer"},
    };
    for (const auto& [content, complaint] : cases) {
        const TempDir dir;
        const auto file = dir.write("pair.json", content);
        try {
            PairKit::loadConfig(file);
            ADD_FAILURE() << "loaded: " << content;
        } catch (const std::exception& error) {
            EXPECT_THAT(error.what(), HasSubstr(complaint));
        }
        // A faulty list may be the user's own work with a typing mistake in it, so loading must
        // not replace it with a default one.
        EXPECT_EQ(dir.read("pair.json"), content);
    }
}

TEST(ServerListFile, DirectoryInPlaceOfTheFileIsAReadError)
{
    const TempDir dir;
    // The inner directory would be lost if loading or saving cleared the path to make room, so it
    // is checked after both.
    std::filesystem::create_directories(dir / "pair.json" / "inside");
    try {
        PairKit::loadConfig(dir / "pair.json");
        ADD_FAILURE() << "loaded a directory";
    } catch (const std::system_error& error) {
        // Linux lets a directory be opened for reading and fails at the read itself, so a loader
        // that checked just the open would miss this.
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
        EXPECT_EQ(error.what(), "can't read " + (dir / "pair.json").string() + ": Is a directory");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "pair.json" / "inside"));
    EXPECT_THROW(PairKit::saveConfig(PairConfig{}, dir / "pair.json"), std::system_error);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "pair.json" / "inside"));
}

TEST(ServerListFile, FailedSaveKeepsTheOldFileAndNamesTheProblem)
{
    const TempDir dir;
    dir.write("blocker", "a file where a directory should be");
    try {
        // A plain file stands where a parent folder is needed, so the save fails before there is
        // any place to write the list.
        PairKit::saveConfig(PairConfig{}, dir / "blocker" / "sub" / "pair.json");
        ADD_FAILURE() << "saved below a file";
    } catch (const std::system_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("can't create the directory"));
    }
    EXPECT_EQ(dir.read("blocker"), "a file where a directory should be");
}

TEST(ServerListFile, SavedFileKeepsItsPermissions)
{
    const TempDir dir;
    const auto file = dir / "pair.json";
    PairKit::saveConfig(PairConfig{}, file);
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
    // Saving replaces the file with a new one, which would come out as 0600 again unless the old
    // file's permissions were carried over. 0640 makes that visible.
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    PairKit::saveConfig(PairConfig{{PairEntry{.name = "x"}}}, file);
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
}

TEST(ServerListFile, SavingRemovesOnlyOurOwnStaleLeftovers)
{
    const TempDir dir;
    const auto aged = [&](const std::string& name) {
        const auto path = dir.write(name, "left by a killed save");
        // The age is set after the write, since writing would renew it. Two minutes is old enough
        // to count as stale, while a file written just now is not.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
    };
    aged(".pair.json.Ab12Cd");                  // ours, stale: goes
    dir.write(".pair.json.Zz99Yy", "fresh");    // ours, but a save may be writing it now
    aged(".pair.json.Ab12Cd7");                 // not mkstemp's six characters
    aged(".pair.json.Ab-2Cd");
    aged("pair.json.Ab12Cd");                   // not our hidden name
    aged(".other.json.Ab12Cd");
    // The name fits the pattern with six allowed characters and the age is set as stale below, so
    // being a directory is all that spares it.
    std::filesystem::create_directory(dir / ".pair.json.Dir123");
    std::filesystem::last_write_time(dir / ".pair.json.Dir123", std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));

    PairKit::saveConfig(PairConfig{}, dir / "pair.json");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
    // Of the names laid out above just .pair.json.Ab12Cd is gone, and pair.json has been added by
    // the save.
    EXPECT_EQ(names, (std::set<std::string>{"pair.json", ".pair.json.Zz99Yy", ".pair.json.Ab12Cd7", ".pair.json.Ab-2Cd",
                                            "pair.json.Ab12Cd", ".other.json.Ab12Cd", ".pair.json.Dir123"}));
}

TEST(ServerListLocations, FollowTheOverrideAndStayFixedOnceUsed)
{
    const TempDir dir;
    const auto list = dir / "D" / "list.json";
    const PairKit::RunResult overridden = probe({"TARNWICK_PAIR_CONFIG=" + list.string()}, {"locations"});
    ASSERT_EQ(overridden.status, 0) << overridden.error;
    const auto found = lines(overridden.output);
    // The probe prints the home folder, the list, the devices folder, and the list once more after
    // it has changed the variable.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[1], list.string());
    // The devices folder goes with the list: overriding D/list.json moves it to D/devices.
    EXPECT_EQ(found[2], (dir / "D" / "devices").string());
    EXPECT_EQ(found[3], list.string()) << "a later change of the variable must not move the file";

    // A relative setting is resolved against the directory the probe was started in, here through
    // env's -C.
    const PairKit::RunResult relative = probe({"-C", dir.path().string(), "TARNWICK_PAIR_CONFIG=rel/list.json"}, {"locations"});
    EXPECT_EQ(lines(relative.output).at(1), (dir / "rel" / "list.json").string());

    const PairKit::RunResult byDefault = probe({"-u", "TARNWICK_PAIR_CONFIG", "HOME=" + dir.path().string()}, {"locations"});
    const auto defaults = lines(byDefault.output);
    ASSERT_EQ(defaults.size(), 4u);
    EXPECT_EQ(defaults[0], dir.path().string());
    EXPECT_EQ(defaults[1], (dir / ".config" / "tarnwick" / "pair.json").string());
    EXPECT_EQ(defaults[2], (dir / ".config" / "tarnwick" / "devices").string());
}

TEST(ServerListLocations, LoadingWithoutArgumentsUsesTheOverride)
{
    const TempDir dir;
    const std::string setting = "TARNWICK_PAIR_CONFIG=" + (dir / "D" / "list.json").string();
    // Each load runs in a process of its own, so the second one can know of the file from the disk
    // alone.
    const PairKit::RunResult first = probe({setting}, {"load"});
    ASSERT_EQ(first.status, 0) << first.error;
    const std::string expected = PairKit::encodeConfig({{PairEntry{.name = thisComputer(), .local = true}}});
    EXPECT_EQ(first.output, "created\n" + expected);
    EXPECT_EQ(dir.read("D/list.json"), expected);
    EXPECT_EQ(probe({setting}, {"load"}).output, "read\n" + expected);
}

TEST(ValidAccount, MatchesWholeNamesOnly)
{
    // The longest accepted name has 32 characters; the 33 in the list below are one too many.
    for (const std::string& name : std::vector<std::string>{"root", "_svc", "a-b_c9", "a", std::string(32, 'a')})
        EXPECT_TRUE(PairKit::isValidAccount(name)) << name;
    // "root\n" is here because a pattern whose end anchor also matches before a final newline
    // would let it through. The last name holds letters outside ASCII.
    for (const std::string& name :
         std::vector<std::string>{"Root", "9lives", "a b", "", std::string(33, 'a'), "root\n", "-x", "a;b", "\xc3\xa9t\xc3\xa9"})
        EXPECT_FALSE(PairKit::isValidAccount(name)) << name;
}

namespace {

// The prefix makes the two lists differ in each entry, so a mixture of them equals neither. The
// remainder keeps the last part of the address within 0 to 249: entry 250 would start again at
// 10.0.0.0.
PairConfig numbered(const std::string& prefix, int count)
{
    PairConfig config;
    for (int i = 0; i < count; ++i)
        config.servers.push_back({.name = prefix + std::to_string(i), .ssh = std::vector<std::string>{"admin@" + prefix},
                                  .hosts = std::vector<std::string>{"10.0.0." + std::to_string(i % 250)}, .port = i});
    return config;
}

// A forked copy of this process that saves the two lists by turns until it is killed. It reports "r"
// when it starts and "s" after each completed save.
class SavingChild {
public:
    SavingChild(const std::filesystem::path& file, const PairConfig (&configs)[2])
    {
        int fds[2];
        // Close-on-exec keeps the pipe out of any program started while a child is running.
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // Tells the parent that the child is up, so that the random delay is not spent on the
            // fork itself.
            if (::write(fds[1], "r", 1) != 1) ::_exit(2);
            try {
                // Counting from 1 makes the first save write configs[1]. The test leaves
                // configs[0] in the file beforehand, so the very first completed save already
                // changes it.
                for (int i = 1;; ++i) {
                    PairKit::saveConfig(configs[i % 2], file);
                    // The child has closed its copy of the read end, so if the parent dies this
                    // write can't succeed and the child stops instead of saving forever.
                    if (::write(fds[1], "s", 1) != 1) ::_exit(2);
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        ::close(fds[1]);
        reports_ = fds[0];
        // Throwing here also keeps the destructor from running, where kill with a pid of -1 would
        // signal every process this user may signal.
        if (pid_ < 0) throw std::runtime_error("fork");
    }
    // SIGKILL can't be caught, so the child gets no chance to tidy up. Once waitpid returns, it is
    // gone and the file no longer changes.
    ~SavingChild()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(reports_);
    }
    // A copy would kill the same pid and close the same descriptor a second time.
    SavingChild(const SavingChild&) = delete;
    SavingChild& operator=(const SavingChild&) = delete;

    // Waits (at most ten seconds) for the child's next report to be `expected`.
    bool reported(char expected)
    {
        pollfd fd{reports_, POLLIN, 0};
        char byte = 0;
        // Takes one byte per call, so reports have to be asked for in the order they were sent,
        // 'r' before 's'. If the child has died, poll still returns 1 but read returns 0, which
        // gives false.
        return ::poll(&fd, 1, 10000) == 1 && ::read(reports_, &byte, 1) == 1 && byte == expected;
    }

private:
    pid_t pid_ = -1;
    int reports_ = -1;
};

} // namespace

TEST(ServerListFile, KilledWhileSavingLeavesACompleteOldOrNewFile)
{
    // A killed process loses nothing that reached the kernel, so the disk adds nothing here but time:
    // in memory the kills land in many more saves.
    const TempDir dir = std::filesystem::is_directory("/dev/shm") ? TempDir("/dev/shm") : TempDir();
    const auto file = dir / "pair.json";
    // The different lengths let the number of servers alone tell which list a round left behind.
    const PairConfig configs[2] = {numbered("old-", 100), numbered("new-", 120)};
    // Kill moments spread over about three saves, however fast this machine saves.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) PairKit::saveConfig(configs[i % 2], file);
    PairKit::saveConfig(configs[0], file);
    // Five saves in the loop and one after it make six. If they took 12 milliseconds together, a
    // save counts as 2000 microseconds and the delays below run from 0 to 6000.
    const auto save = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / 6;

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::int64_t> delayMicroseconds(0, 3 * save.count());
    std::set<std::size_t> sizesSeen;
    for (int round = 0; round < 300; ++round) {
        {
            // The inner block ends the child before the file is read, so the text below is what
            // the kill left and not a file still being replaced.
            SavingChild child(file, configs);
            ASSERT_TRUE(child.reported('r'));
            // Now and then a save is certain to have completed, however slowly the machine runs now.
            if (round % 10 == 0) {
                // Applies to 30 of the 300 rounds, so the check on both sizes at the end does not
                // hang on the random delays alone.
                ASSERT_TRUE(child.reported('s'));
            }
            // The kill lands at a random point of a save: in the encoding, the write, the flush or the rename.
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        }
        const std::string text = dir.read("pair.json");
        PairConfig config;
        ASSERT_NO_THROW(config = PairKit::decodeConfig(text)) << "round " << round << ": " << text.size() << " bytes";
        // Valid JSON is not enough: a list that lost some entries would still decode, so it has to
        // equal one of the two in full.
        ASSERT_TRUE(config == configs[0] || config == configs[1]) << "round " << round;
        sizesSeen.insert(config.servers.size());
    }
    // Both 100 and 120 servers must have turned up. A single size would mean the kills never met a
    // change of the file, and the rounds above proved little.
    EXPECT_EQ(sizesSeen.size(), 2u) << "the file was never replaced";
}
