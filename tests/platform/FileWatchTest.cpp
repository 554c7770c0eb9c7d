// The file watch tells of changes where a write lands, as the app reads the list again when told:
// each test waits until a telling finds the content it wrote.

#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

#include "platform/files/FileWatch.hpp"
#include "platform/files/Files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// What a reader found each time the watch told, as the app reads its files again when told.
class Follower {
public:
    Follower(const Platform::FileWatch::Paths& paths, std::function<std::string()> read)
        : read_(std::move(read)), watch_(paths, [this] { readings_.push(read_()); })
    {
    }

    // Whether a telling within `seconds` finds `reading`.
    bool sees(const std::string& reading, double seconds = 5.0)
    {
        const auto deadline = TestSupport::deadlineIn(seconds);
        for (;;) {
            const double left = std::chrono::duration<double>(deadline - TestSupport::Clock::now()).count();
            if (left <= 0) return false;
            const auto next = readings_.pop(left);
            if (!next) return false;
            if (*next == reading) return true;
        }
    }

private:
    const std::function<std::string()> read_;
    TestSupport::Mailbox<std::string> readings_;
    Platform::FileWatch watch_; // last: it stops before the readings go
};

// The file's content; empty when there is none.
std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The names in the folder, one a line; empty when there is none.
std::string namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename().string());
    std::string lines;
    for (const auto& name : names) lines += name + "\n";
    return lines;
}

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

    Follower follower({.files = {temp / "config/pair.json"}, .folders = {}},
                      [&] { return contentOf(temp / "config/pair.json"); });
    write(temp / "config/pair.json", "first");
    ASSERT_TRUE(fs::exists(temp / "dotfiles/pair.json"));
    EXPECT_TRUE(follower.sees("first"));
    write(temp / "config/pair.json", "second");
    EXPECT_TRUE(follower.sees("second"));
}

// The list's folder deleted, or its parent with it, and made again (a dotfiles checkout, a reset of the
// settings): the list and the devices folder are followed again from then on.
TEST(FileWatch, FollowsFoldersDeletedAndMadeAgain)
{
    for (const char* removed : {"config/tarnwick", "config"}) {
        SCOPED_TRACE(removed);
        TestSupport::TempDir temp;
        const fs::path folder = temp / "config/tarnwick";
        fs::create_directories(folder / "devices");
        const Platform::FileWatch::Paths paths{.files = {folder / "pair.json"}, .folders = {folder / "devices"}};
        Follower list(paths, [&] { return contentOf(folder / "pair.json"); });
        Follower devices(paths, [&] { return namesIn(folder / "devices"); });
        write(folder / "pair.json", "before");
        ASSERT_TRUE(list.sees("before"));

        fs::remove_all(temp / removed);
        ASSERT_TRUE(list.sees("")) << "the deletion was not told";
        fs::create_directories(folder);
        write(folder / "pair.json", "after");
        EXPECT_TRUE(list.sees("after"));
        fs::create_directories(folder / "devices");
        write(folder / "devices/tarnwick-abcd1234.pub", "key");
        EXPECT_TRUE(devices.sees("tarnwick-abcd1234.pub\n"));
    }
}
