#include "support/Sshd.hpp"
#include "support/TempDir.hpp"

#include "setup/HostKeys.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

using TestSupport::Sshd;

namespace {

// tarnwick-pair running in the background, its standard output read line by line with deadlines.
class Background {
public:
    explicit Background(const std::vector<std::string>& arguments)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<std::string> all{TARNWICK_PAIR_PATH};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~Background()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }

    // The next whole line, or nothing when none arrives within `seconds`.
    std::optional<std::string> line(double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            if (const auto end = buffered_.find('\n'); end != std::string::npos) {
                std::string text = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return text;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char bytes[4096];
            const ssize_t n = read(out_, bytes, sizeof bytes);
            if (n <= 0) return std::nullopt;
            buffered_.append(bytes, static_cast<std::size_t>(n));
        }
    }

    // The exit status, waiting at most `seconds`; nothing if it is still running.
    std::optional<int> exitStatus(double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            line(0.05); // drain output meanwhile so the child never blocks on a full pipe
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

int tarnwickPair(const std::vector<std::string>& arguments, std::string* output)
{
    std::vector<std::string> argv{TARNWICK_PAIR_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return TestSupport::runProgram(argv, output);
}

} // namespace

TEST(EndToEnd, TwoProcessesPairThenRevokeAgainstARealServer)
{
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

    Background pair({"pair", "--yes", "--host", "127.0.0.1"});
    std::optional<std::string> link;
    while (const auto line = pair.line(10)) {
        if (line->starts_with("tarnwick://")) {
            link = line;
            break;
        }
    }
    ASSERT_TRUE(link) << "pair printed no link";

    std::string scanned;
    ASSERT_EQ(tarnwickPair({"scan", *link, "--key", phoneKey.string() + ".pub", "--device", "Test phone", "--yes"}, &scanned), 0) << scanned;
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
    EXPECT_EQ(tarnwickPair({"devices"}, &devices), 0);
    EXPECT_EQ(devices, tag + "\n");

    std::string revoked;
    EXPECT_EQ(tarnwickPair({"revoke", tag}, &revoked), 0) << revoked;
    EXPECT_FALSE(sshd->canLogIn(sshd->login(), phoneKey));
    EXPECT_THAT(temp.read("home/.ssh/authorized_keys"), testing::Not(testing::HasSubstr(tag)));
    EXPECT_EQ(tarnwickPair({"devices"}, &devices), 0);
    EXPECT_EQ(devices, "No paired devices.\n");
}
