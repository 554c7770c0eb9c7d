#include "setup/keys/KeyWords.hpp"
#include "setup/list/ConfigFile.hpp"

#include <gtest/gtest.h>

// The list and the setup's log speak of this computer.
TEST(SetupWordsTest, LinuxSpeaksOfThisComputer)
{
    const std::pair<std::string, std::string> cases[] = {
        {PairKit::thisComputerTitle(), "This computer"},
        {PairKit::Words::localKeyFailed("Permission denied"), "The computer couldn't add this device's key: Permission denied"},
        {PairKit::Words::hostKeysFromKnownHosts("Box"), "  · Box: host keys taken from this computer's known_hosts."},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}
