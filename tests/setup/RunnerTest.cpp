/*
 * Exercises run() with real child processes and checks the exit status, captured output and
 * captured errors it returns. Most tests pass a small script to /bin/sh and compare the whole
 * result. The interactive ones first point this process's own standard descriptors at files or a
 * pipe, because such a run shares them with the child. Those redirections affect the whole process
 * and must be undone before the test reports its results. Other tests start several runs at once
 * to show that streams and environments do not mix.
 */
#include "setup/run/Runner.hpp"

#include "support/TempDir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

using PairKit::run;
using PairKit::RunResult;

namespace {

// Without input the optional stays empty, which is not the same as passing an empty string.
RunResult shell(const std::string& script, const std::optional<std::string>& input = std::nullopt, bool interactive = false)
{
    return run("/bin/sh", {"-c", script}, input, interactive);
}

// Gives the same text as seq: numbers(3) is "1\n2\n3\n".
std::string numbers(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
    return text;
}

// Points one of this process's standard descriptors elsewhere for the life of the value.
class Redirected {
public:
    // The original is duplicated in the initializer list, before dup2 replaces it; the other way
    // round there would be nothing left to restore.
    Redirected(int which, int replacement) : which_(which), saved_(::dup(which))
    {
        ::dup2(replacement, which);
    }
    // Puts the saved descriptor back and then closes the spare copy, so nothing leaks into later
    // tests.
    ~Redirected()
    {
        ::dup2(saved_, which_);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

private:
    int which_, saved_;
};

} // namespace

TEST(Runner, ReportsExitCodeAndBothStreams)
{
    // The fields are status, output and error, in that order.
    EXPECT_EQ(shell("printf a; printf b >&2; exit 3"), (RunResult{3, "a", "b"}));
    EXPECT_EQ(run("/bin/echo", {"two words", "$HOME", "*"}), (RunResult{0, "two words $HOME *\n", ""}))
        << "arguments reach the program unchanged, without a shell";
}

TEST(Runner, ProgramThatCannotStartIsAResult)
{
    const TestSupport::TempDir dir;
    // The file has a script's first line but is written without execute permission, so starting it
    // must fail. The directory in the list fails as well, and the input given to each run must not
    // get in the way.
    const std::string notExecutable = dir.write("data.txt", "#!/bin/sh\necho hi\n").string();
    for (const std::string& path : {std::string("/nonexistent/program"), notExecutable, dir.path().string()})
        EXPECT_EQ(run(path, {"x"}, std::string("input")), (RunResult{-1, "", "couldn't start " + path})) << path;
}

TEST(Runner, SignalNumberIsTheStatus)
{
    // The status is the bare signal number, 9 for KILL, not the 137 (128 + 9) a shell would show.
    EXPECT_EQ(shell("kill -KILL $$").status, 9);
    // What was written before the signal is still returned.
    EXPECT_EQ(shell("printf partial; kill -TERM $$"), (RunResult{15, "partial", ""}));
}

TEST(Runner, InputIsWrittenThenClosed)
{
    // cat ends only at end of file, so this returns only if the input is closed after writing.
    EXPECT_EQ(run("/bin/cat", {}, std::string("x\n")), (RunResult{0, "x\n", ""}));
    EXPECT_EQ(shell("wc -c", std::string("x\n")).output, "2\n");
    EXPECT_EQ(shell("wc -c", std::string("")).output, "0\n");
}

TEST(Runner, WithoutInputTheChildReadsEndOfFileAtOnce)
{
    // Had the child inherited our input, cat could wait forever at a terminal.
    EXPECT_EQ(run("/bin/cat", {}), (RunResult{0, "", ""}));
    EXPECT_EQ(shell("readlink /proc/self/fd/0").output, "/dev/null\n");
}

TEST(Runner, LargeOutputOnBothStreamsArrivesCompleteAndInOrder)
{
    // Error output first and larger than a pipe holds: a runner that read one stream to its end
    // before the other would never return.
    const std::string expected = numbers(80000); // about 470 KB
    // The first two seq runs go one after the other, the last two at the same time; wait keeps the
    // shell alive until the one in the background is done. Each stream carries the 468,894 bytes
    // of numbers(80000) twice, 937,788 in all.
    const RunResult result = shell("seq 80000 >&2; seq 80000; seq 80000 >&2 & seq 80000; wait");
    EXPECT_EQ(result.status, 0);
    // Compared inside EXPECT_TRUE so that a failure prints a size and not nearly a megabyte of
    // text.
    EXPECT_TRUE(result.output == expected + expected) << result.output.size() << " bytes";
    EXPECT_TRUE(result.error == expected + expected) << result.error.size() << " bytes";
}

TEST(Runner, InputTheChildNeverReadsIsDropped)
{
    // 1,048,576 bytes are more than a pipe holds by default on Linux, so the child exits with
    // input still unwritten. That must neither block the run, nor end this process with SIGPIPE,
    // nor change the result.
    const std::string megabyte(1 << 20, 'k');
    EXPECT_EQ(shell("printf done", megabyte), (RunResult{0, "done", ""}));
}

TEST(Runner, InvalidUTF8BecomesReplacementCharacters)
{
    // Octal 377 and 300 are the bytes FF and C0, which never occur in UTF-8. Each becomes one
    // U+FFFD and the letter beside it stays.
    EXPECT_EQ(shell("printf '\\377A'; printf 'B\\300' >&2"), (RunResult{0, "\uFFFDA", "B\uFFFD"}));
}

TEST(Runner, ChildGetsOnlyTheStandardDescriptors)
{
    // A descriptor opened without close-on-exec, as careless code elsewhere in the process might.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    // The shell's own descriptors, listed by ls (which opens the directory itself).
    const RunResult result = shell("ls /proc/$$/fd");
    ::close(stray);
    // A leaked stray would appear here as a further number, since it is at least 3.
    EXPECT_EQ(result.output, "0\n1\n2\n");
}

TEST(Runner, ManyRunsAtOnceKeepTheirOwnStreams)
{
    std::vector<std::future<std::pair<std::string, RunResult>>> runs;
    for (int i = 0; i < 8; ++i) {
        // The async policy gives each run its own thread; the default policy may put them off and
        // run them one by one.
        runs.push_back(std::async(std::launch::async, [i] {
            // The leading digit makes each input different: run 3 starts with "31\n2\n". At
            // 108,895 bytes it is also more than a default pipe holds, so the runs overlap while
            // reading and writing.
            const std::string input = std::to_string(i) + numbers(20000);
            return std::pair{input, run("/bin/sh", {"-c", "cat; cat /dev/null >&2"}, input)};
        }));
    }
    for (auto& pending : runs) {
        const auto [input, result] = pending.get();
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.output == input) << "run " << input.substr(0, 1) << " got " << result.output.size() << " bytes";
    }
}

// Runs at once with their own values: each child sees its additions over our environment, and ours stays.
TEST(Runner, EnvironmentAdditionsReachOnlyTheirChild)
{
    const std::string ourHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string ourPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::vector<std::future<RunResult>> runs;
    for (int i = 0; i < 4; ++i) {
        runs.push_back(std::async(std::launch::async, [i] {
            // The count from grep shows that HOME was replaced and not added a second time, which
            // would print 2.
            return run("/bin/sh", {"-c", "printf '%s|%s|%s' \"$TARNWICK_ONE\" \"$HOME\" \"$PATH\"; env | grep -c '^HOME='"},
                       std::nullopt, false, {{"TARNWICK_ONE", "run " + std::to_string(i)}, {"HOME", "/home " + std::to_string(i)}});
        }));
    }
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        // For i = 2 this is "run 2|/home 2|", our own PATH, and then the 1 that grep counted.
        EXPECT_EQ(runs[static_cast<std::size_t>(i)].get().output, "run " + n + "|/home " + n + "|" + ourPath + "1\n");
    }
    // Setting the variables in this process, even briefly, would let parallel runs see each
    // other's values.
    EXPECT_EQ(std::getenv("TARNWICK_ONE"), nullptr);
    EXPECT_EQ(std::getenv("HOME") ? std::getenv("HOME") : "", ourHome);
}

TEST(Runner, InteractiveRunEchoesLiveAndUsesOurInputAndErrors)
{
    const TestSupport::TempDir dir;
    const int shown = ::open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errors = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int keyboard[2];
    ASSERT_EQ(::pipe2(keyboard, O_CLOEXEC), 0);

    // Declared outside the block so that the result is read after the standard descriptors are
    // restored.
    std::future<RunResult> running;
    {
        // In force until the block ends. Failure messages printed meanwhile go to the file as
        // well, not to the terminal.
        const Redirected out(STDOUT_FILENO, shown), err(STDERR_FILENO, errors), in(STDIN_FILENO, keyboard[0]);
        // run() returns only when the child ends, and the child waits for an answer from this
        // thread, so it needs a thread of its own.
        running = std::async(std::launch::async, [] {
            return shell("printf 'Password: '; printf warning >&2; read answer; printf 'got %s\\n' \"$answer\"", std::nullopt, true);
        });
        // The prompt must be on the screen before the child can go on: it waits for our answer.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls for at most ten seconds, so a prompt that is held back fails the check below
        // instead of hanging the test here.
        while (dir.read("stdout") != "Password: " && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(dir.read("stdout"), "Password: ");
        EXPECT_EQ(::write(keyboard[1], "secret\n", 7), 7);
        ::close(keyboard[1]);
        EXPECT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    ::close(keyboard[0]);
    ::close(shown);
    ::close(errors);
    // Output is both shown and captured. Errors went straight to our own descriptor, so the result
    // has none.
    EXPECT_EQ(running.get(), (RunResult{0, "Password: got secret\n", ""}));
    EXPECT_EQ(dir.read("stdout"), "Password: got secret\n");
    EXPECT_EQ(dir.read("stderr"), "warning");
}

TEST(Runner, InteractiveRunWithInputFeedsThatInput)
{
    const TestSupport::TempDir dir;
    const int shown = ::open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    RunResult result;
    {
        const Redirected out(STDOUT_FILENO, shown);
        // Given input takes the place of our standard input even in an interactive run; the output
        // is still shown and returned.
        result = run("/bin/cat", {}, std::string("key line\n"), true);
    }
    ::close(shown);
    EXPECT_EQ(result, (RunResult{0, "key line\n", ""}));
    EXPECT_EQ(dir.read("stdout"), "key line\n");
}

TEST(Runner, EveryLoginShellHandsTheScriptToShUnchanged)
{
    // Quotes, backslashes (fish reads escapes inside quotes), an exclamation mark (tcsh's history, even
    // inside quotes), expansions that only sh may make, and the key-reading shape of the real scripts.
    const std::string script =
        R"sh(IFS= read -r k; printf '%s|' "$k" 'it'"'"'s' "a\b\\c" 'p\\q' 'x!y' ! "$(echo ~ | tr -d /)" `echo \$HOME | wc -c` *"#"; echo "%u {a,b} ^ ;")sh";
    const std::string input = "ecdsa-sha2-nistp256 AAAA+/= tarnwick-abcd1234 'q' \\ !\n";
    // Running the script directly in sh gives the reference that each login shell is compared
    // with.
    const RunResult direct = run("/bin/sh", {"-c", script}, input);
    ASSERT_EQ(direct.status, 0) << direct.error;
    // Checks the reference itself, so the shells cannot all agree on a wrong result.
    ASSERT_THAT(direct.output, testing::StartsWith("ecdsa-sha2-nistp256 AAAA+/= tarnwick-abcd1234 'q' \\ !|it's|a\\b\\c|p\\\\q|x!y|!|"));
    for (const char* loginShell : {"/usr/bin/dash", "/usr/bin/bash", "/usr/bin/zsh", "/usr/bin/fish", "/usr/bin/tcsh", "/bin/busybox"}) {
        // A missing shell counts as a failure and not a skip, and the loop goes on to the others.
        if (access(loginShell, X_OK) != 0) {
            ADD_FAILURE() << loginShell << " is missing; run scripts/setup";
            continue;
        }
        // As sshd runs a remote command: the login shell with -c and the command as one argument.
        std::vector<std::string> arguments{"-c", PairKit::posixShellCommand(script)};
        // busybox picks the program to act as from its first argument, so the call becomes
        // "busybox ash -c ...".
        if (std::string_view(loginShell) == "/bin/busybox") arguments.insert(arguments.begin(), "ash");
        const RunResult viaLogin = run(loginShell, arguments, input);
        EXPECT_EQ(viaLogin.output, direct.output) << loginShell;
        EXPECT_EQ(viaLogin.error, direct.error) << loginShell;
        EXPECT_EQ(viaLogin.status, direct.status) << loginShell;
    }
}
