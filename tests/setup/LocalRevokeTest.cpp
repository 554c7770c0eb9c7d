// Revoking a device from this computer's own authorized_keys when the file cannot be rewritten.
#include "support/TempDir.hpp"

#include "setup/keys/Revoke.hpp"

#include <gmock/gmock.h>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

using namespace PairKit;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;

namespace {

constexpr const char* tag = "tarnwick-abcd1234";
constexpr uid_t nobody = 65534;
const std::string phoneLine = "ecdsa-sha2-nistp256 AAAAE2VjZHNh " + std::string(tag);

// Gives each test a device file and a home whose authorized_keys ends with that device's line. A
// test spoils or restricts something, revokes, then compares the log, the file and the device
// record. After a failure both must still exist, so the user can try again.
class LocalRevokeTest : public testing::Test {
protected:
    void SetUp() override
    {
        temp.write("devices/" + std::string(tag) + ".pub", phoneLine + "\n");
        // Many other keys, so the file is larger than the size limit used below.
        for (int i = 0; i < 200; ++i) others += "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI" + std::to_string(i) + " user@host\n";
        // The phone's line comes last, so after a successful revocation the file must equal others
        // exactly.
        before = others + phoneLine + "\n";
        temp.write("home/.ssh/authorized_keys", before);
    }

    std::vector<std::string> revokeHere()
    {
        std::vector<std::string> log;
        // The home and devices directories are passed in, which keeps the run inside the temporary
        // directory and away from the real account's keys.
        revoke(tag, PairConfig{{PairEntry{.name = "This computer", .local = true}}}, PairKit::Prompting::never(),
               [&](const std::string& line) { log.push_back(line); }, temp / "devices", LocalPaths{.home = temp / "home"});
        return log;
    }

    // Runs the revocation with file permissions checked as an ordinary account. Filesystem ids belong
    // to the calling thread only, so a thread of its own keeps the rest of the process root.
    std::vector<std::string> revokeAsNobody()
    {
        std::vector<std::string> log;
        // Moving the filesystem uid away from 0 also takes away root's power to bypass file
        // permissions in this thread. The join makes sure log is filled before it is returned.
        std::thread([&] {
            ::setfsgid(nobody);
            ::setfsuid(nobody);
            log = revokeHere();
        }).join();
        return log;
    }

    // A failed ASSERT here records the failure but returns only from this helper; the calling test
    // goes on.
    void giveToNobody(const std::filesystem::path& path, mode_t mode)
    {
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    std::vector<std::string> filesInSsh() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp / "home/.ssh")) names.push_back(entry.path().filename());
        return names;
    }

    // The reason is inserted into a regular expression, so callers must escape its dots and may
    // use patterns for the parts that vary, such as the temporary path.
    void expectEverythingKept(const std::vector<std::string>& log, const std::string& reason)
    {
        EXPECT_THAT(log, ElementsAre(MatchesRegex("✗ This computer: " + reason +
                                                  "\\. Remove the line ending in tarnwick-abcd1234 by hand\\."),
                                     "Kept in Paired Devices so you can try again."));
        EXPECT_EQ(temp.read("home/.ssh/authorized_keys"), before);
        // Shows that no half-written temporary file stays behind next to the original.
        EXPECT_THAT(filesInSsh(), ElementsAre("authorized_keys"));
        EXPECT_TRUE(std::filesystem::exists(temp / "devices" / (std::string(tag) + ".pub")));
    }

    TestSupport::TempDir temp;
    std::string others;
    std::string before;
};

TEST_F(LocalRevokeTest, AWriteCutShortByTheFileSizeLimitKeepsTheFileAndTheDevice)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which
    // becomes the "File too large" in the log.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The remaining keys take 10,090 bytes, so a limit of 1,024 is sure to stop the rewrite. Only
    // the soft limit is lowered, because an ordinary process could not raise a lowered hard limit
    // again.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto log = revokeHere();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The write that fails is to a temporary file beside the original, which is why the original
    // survives.
    expectEverythingKept(log, "can't write .*/home/\\.ssh/\\.authorized_keys\\.[A-Za-z0-9]{6}: File too large");
}

TEST_F(LocalRevokeTest, AReadOnlyDirectoryKeepsTheFileAndTheDevice)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to check permissions as another account";
    // Others may pass through the directory but not list it, which is enough for the other account
    // to reach home below it.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0711), 0);
    giveToNobody(temp / "home", 0755);
    giveToNobody(temp / "home/.ssh/authorized_keys", 0600);
    // The owner can list and enter the directory but not create anything in it. The file itself
    // stays writable at 0600, so the failure must come from creating the new file.
    giveToNobody(temp / "home/.ssh", 0500);

    expectEverythingKept(revokeAsNobody(), "can't create a file in .*/home/\\.ssh: Permission denied");
}

TEST_F(LocalRevokeTest, UnreadableFileIsAFailureNamingIt)
{
    std::filesystem::remove(temp / "home/.ssh/authorized_keys");
    // A directory in the file's place exists but can't be read as a file, which separates this
    // case from a missing file.
    std::filesystem::create_directory(temp / "home/.ssh/authorized_keys");
    EXPECT_THAT(revokeHere(), ElementsAre(MatchesRegex("✗ This computer: can't read .*/home/\\.ssh/authorized_keys: Is a "
                                                       "directory\\. Remove the line ending in tarnwick-abcd1234 by hand\\."),
                                          "Kept in Paired Devices so you can try again."));
}

TEST_F(LocalRevokeTest, RootKeepsTheAccountsOwnershipAndMode)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to write another account's file";
    // Mode 0640 differs from the 0600 a new private file gets, so finding it afterwards proves
    // that the mode was carried over to the rewritten file.
    giveToNobody(temp / "home/.ssh/authorized_keys", 0640);

    EXPECT_THAT(revokeHere(), ElementsAre("✓ This computer"));
    EXPECT_EQ(temp.read("home/.ssh/authorized_keys"), others);
    struct stat info{};
    ASSERT_EQ(::stat((temp / "home/.ssh/authorized_keys").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody);
    EXPECT_EQ(info.st_gid, nobody);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_FALSE(std::filesystem::exists(temp / "devices" / (std::string(tag) + ".pub")));
}

TEST_F(LocalRevokeTest, NoFileIsNothingToDo)
{
    // With no file there is no key to remove, so this counts as success, and no empty file may be
    // created along the way.
    std::filesystem::remove(temp / "home/.ssh/authorized_keys");
    EXPECT_THAT(revokeHere(), ElementsAre("✓ This computer"));
    EXPECT_THAT(filesInSsh(), IsEmpty());
}

} // namespace
