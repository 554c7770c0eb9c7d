/*
 * Pins the exact wording that WindowWords returns, so a changed word, space or punctuation mark
 * fails here.
 */
#include "ui/window/WindowWords.hpp"

#include <gtest/gtest.h>

// The window speaks of this computer and a terminal.
TEST(WindowWordsTest, LinuxSpeaksOfThisComputer)
{
    // Each pair holds the returned text and the expected one. sheetHelp appears twice: an empty
    // host yields the literal `ssh <host>`, while "web1" yields `ssh web1`.
    const std::pair<std::string, std::string> cases[] = {
        {WindowWords::needsTerminalSudo(), " · needs a terminal (sudo)"},
        {WindowWords::sameNetwork(), "Sign in to these servers from Tarnwick on your iPhone or iPad with Face ID. Have it "
                                     "on the same network as this computer."},
        {WindowWords::settingUp(), "Setting up your servers… approve any 1Password prompts on this computer."},
        {WindowWords::sheetHelp(""), "The computer signs in with `ssh <host>` once to add the device's key. Add a "
                                     "Tailscale address so the device can connect when you're away."},
        {WindowWords::sheetHelp("web1"), "The computer signs in with `ssh web1` once to add the device's key. Add a "
                                         "Tailscale address so the device can connect when you're away."},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every text that differs.
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}
