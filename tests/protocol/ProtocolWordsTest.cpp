#include "protocol/ProtocolWords.hpp"

#include <gtest/gtest.h>

// The scanning side speaks of the showing side as a computer.
TEST(ProtocolWordsTest, LinuxSpeaksOfThisComputer)
{
    const std::pair<std::string, std::string> cases[] = {
        {Pairing::Words::showingSide(), "the computer"},
        {Pairing::Words::yourComputer(), "your computer"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}
