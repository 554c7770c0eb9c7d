// The file watch tells of changes where a write lands, as the app reads the list again when told:
// each test waits until a telling finds the content it wrote.

#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

#include "platform/FileWatch.hpp"
#include "platform/Files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// What a file held each time the watch told (empty: no file), as a reader that follows it sees.
class Follower {
public:
    explicit Follower(Platform::FileWatch::Paths paths)
        : file_(paths.files.front()), watch_(paths, [this] { readings_.push(contentOf(file_)); })
    {
    }

    // Whether a telling within `seconds` finds `content` in the file.
    bool sees(const std::string& content, double seconds = 5.0)
    {
        const auto deadline = TestSupport::deadlineIn(seconds);
        for (;;) {
            const double left = std::chrono::duration<double>(deadline - TestSupport::Clock::now()).count();
            if (left <= 0) return false;
            const auto reading = readings_.pop(left);
            if (!reading) return false;
            if (*reading == content) return true;
        }
    }

private:
    static std::string contentOf(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    const fs::path file_;
    TestSupport::Mailbox<std::string> readings_;
    Platform::FileWatch watch_; // last: it stops before the readings go
};

void write(const fs::path& file, const std::string& content)
{
    Platform::writeFileAtomically(file, Platform::bytesOf(content));
}

} // namespace

// A list kept in a dotfiles folder behind a chain of relative links, its file not written yet: the
// watch follows the links as a write does, so the first write through them is seen.
TEST(FileWatch, FollowsLinksToAFileNotWrittenYetAsAWriteDoes)
{
    TestSupport::TempDir temp;
    fs::create_directories(temp / "config");
    fs::create_directories(temp / "dotfiles");
    fs::create_symlink("../dotfiles/linked.json", temp / "config/pair.json");
    fs::create_symlink("pair.json", temp / "dotfiles/linked.json");

    Follower follower({.files = {temp / "config/pair.json"}, .folders = {}});
    write(temp / "config/pair.json", "first");
    ASSERT_TRUE(fs::exists(temp / "dotfiles/pair.json"));
    EXPECT_TRUE(follower.sees("first"));
    write(temp / "config/pair.json", "second");
    EXPECT_TRUE(follower.sees("second"));
}
