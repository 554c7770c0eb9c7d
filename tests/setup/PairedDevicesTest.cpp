/*
 * Checks that paired devices are listed from the .pub files of a directory, newest modification
 * first, with the suffix removed. File times are set by hand, so the order doesn't depend on how
 * fast the files are written.
 */
#include "setup/devices/PairedDevices.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void setModified(const std::filesystem::path& file, int secondsAgo)
{
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

} // namespace

TEST(PairedDevices, NewestFirstAndOnlyPubFiles)
{
    const TestSupport::TempDir dir;
    // The second number is the age in seconds. Names that don't end in .pub are left out, as is a
    // bare ".pub", while "other.key.pub" loses just its last suffix.
    const std::pair<const char*, int> files[] = {
        {"tarnwick-older000.pub", 300}, {"tarnwick-newest00.pub", 10}, {"tarnwick-middle00.pub", 100},
        {"tarnwick.pub", 200},          {"notes.txt", 1},               {"tarnwick-backup00.pub.bak", 1},
        {"other.key.pub", 400},         {".pub", 1},
    };
    for (const auto& [name, age] : files) setModified(dir.write(name, "ecdsa-sha2-nistp256 AAAA tag\n"), age);
    EXPECT_EQ(PairKit::pairedDevices(dir.path()),
              (std::vector<std::string>{"tarnwick-newest00", "tarnwick-middle00", "tarnwick", "tarnwick-older000", "other.key"}));

    // Pairing a device again moves it to the front.
    setModified(dir / "tarnwick-older000.pub", 0);
    EXPECT_EQ(PairKit::pairedDevices(dir.path()).front(), "tarnwick-older000");
}

TEST(PairedDevices, MissingOrUnlistableDirectoryGivesNothing)
{
    const TestSupport::TempDir dir;
    EXPECT_TRUE(PairKit::pairedDevices(dir / "never-created").empty());
    // A plain file can't be listed as a directory, and this too gives an empty list instead of an
    // exception.
    EXPECT_TRUE(PairKit::pairedDevices(dir.write("a-file", "x")).empty());
}
