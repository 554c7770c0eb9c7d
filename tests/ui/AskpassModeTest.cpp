// The askpass mode as ssh starts it: a program run by its parent with the prompt as its one argument,
// answering on standard output. A small sh stands in for ssh and reports what happened to it.
#include "platform/files/FileDescriptor.hpp"
#include "setup/run/Prompting.hpp"
#include "support/Background.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"
#include "ui/askpass/AskedPrompts.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::string passwordPrompt = "alice@127.0.0.1's password: ";
const std::string hostKeyPrompt = "The authenticity of host '[127.0.0.1]:22999 ([127.0.0.1]:22999)' can't be established.\n"
                                  "ED25519 key fingerprint is SHA256:MvSk2d0yGXxZ4Gq1Xk5mRZ7r3vC1b8tHnQe0aJpLw9s.\n"
                                  "This key is not known by any other names.\n"
                                  "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";

enum class Flock { none, waiting, holding };

// What the kernel's lock table says of `pid` and the file `inode`: a line per lock, "->" before the
// type marking a process that waits for it.
Flock flockOf(pid_t pid, ino_t inode)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, type, advisory, mode, owner, device;
        fields >> number >> type;
        const bool waiting = type == "->";
        if (waiting) fields >> type;
        fields >> advisory >> mode >> owner >> device;
        if (type == "FLOCK" && owner == std::to_string(pid) && device.ends_with(":" + std::to_string(inode)))
            return waiting ? Flock::waiting : Flock::holding;
    }
    return Flock::none;
}

bool anyMarker(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("asked-")) return true;
    return false;
}

TEST(AskpassModeTest, AQuestionWaitsForTheOneOnScreenAndGoesWithItsSsh)
{
    TestSupport::TempDir folder;
    Platform::FileDescriptor onScreen(open((folder / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(flock(onScreen.get(), LOCK_EX), 0);
    struct stat lockFile {};
    ASSERT_EQ(fstat(onScreen.get(), &lockFile), 0);

    TestSupport::Background ssh({"/bin/sh", "-c",
                                 "TARNWICK_PAIR_ASKPASS=\"$2\" QT_QPA_PLATFORM=offscreen \"$0\" \"$1\" & echo $!; wait $!",
                                 TARNWICK_PAIR_APP_PATH, passwordPrompt, folder.path()});
    const auto pidLine = ssh.line(10);
    ASSERT_TRUE(pidLine);
    const pid_t askpass = std::stoi(*pidLine);

    ASSERT_TRUE(TestSupport::eventually([&] { return flockOf(askpass, lockFile.st_ino) == Flock::waiting; }, 10));
    EXPECT_FALSE(anyMarker(folder.path())) << "asked before its turn";

    onScreen.reset();
    EXPECT_TRUE(TestSupport::eventually([&] { return flockOf(askpass, lockFile.st_ino) == Flock::holding; }, 10));
    EXPECT_TRUE(TestSupport::eventually([&] { return anyMarker(folder.path()); }, 10));

    // ssh ended by the app while its question is on screen: the question goes too.
    ssh.signal(SIGTERM);
    EXPECT_EQ(ssh.exitStatus(10), -1);
    EXPECT_TRUE(TestSupport::eventually([&] { return !AskedPrompts::running(askpass); }, 10));
}

TEST(AskpassModeTest, AQuestionOnScreenWhenTheAppQuitsClosesUnanswered)
{
    TestSupport::TempDir temp;
    const std::filesystem::path folder = temp / "app";
    std::filesystem::create_directory(folder);
    const std::string standIn = "trap 'echo stand-in got TERM' TERM; "
                                "TARNWICK_PAIR_ASKPASS=\"$2\" QT_QPA_PLATFORM=offscreen \"$0\" \"$1\" 2>/dev/null; "
                                "echo \"helper returned $?\"";
    TestSupport::Background ssh({"/bin/sh", "-c", standIn, TARNWICK_PAIR_APP_PATH, passwordPrompt, folder.string()});
    ASSERT_TRUE(TestSupport::eventually([&] { return anyMarker(folder); }, 10));

    std::filesystem::remove_all(folder); // as the app does when it quits
    ASSERT_EQ(ssh.exitStatus(20), 0);
    EXPECT_EQ(ssh.transcript(), "stand-in got TERM\nhelper returned 1\n");
}

TEST(AskpassModeTest, OnlyAnUnansweredPasswordQuestionEndsTheProcessThatAsked)
{
    // The stand-in notes a SIGTERM and carries on until its child has ended, then reports that too.
    const std::string standIn = "trap 'echo stand-in got TERM' TERM; "
                                "TARNWICK_PAIR_ASKPASS=\"$2\" QT_QPA_PLATFORM=offscreen \"$0\" \"$1\" 2>\"$2/errors\"; "
                                "echo \"helper returned $?\"";
    for (const auto& [prompt, output, noted] :
         {std::tuple{passwordPrompt, "stand-in got TERM\nhelper returned 1\n", true},
          {hostKeyPrompt, "no\nhelper returned 0\n", false}}) {
        SCOPED_TRACE(prompt);
        TestSupport::TempDir folder;
        TestSupport::Background ssh({"/bin/sh", "-c", standIn, ASKPASS_PROBE_PATH, prompt, folder.path()});
        ASSERT_EQ(ssh.exitStatus(20), 0);
        EXPECT_EQ(ssh.transcript(), output);
        const std::string errors = folder.read("errors");
        EXPECT_EQ(errors.find(std::string(PairKit::Askpass::unansweredLine) + "\n") != std::string::npos, noted) << errors;
    }
}

} // namespace
