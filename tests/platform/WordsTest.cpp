#include "platform/text/Words.hpp"

#include <gtest/gtest.h>

namespace Words = Platform::Words;

// On Linux the texts speak of this computer and a terminal, and the firewall line says how to open the port.
TEST(WordsTest, LinuxSpeaksOfThisComputer)
{
    const std::pair<std::string, std::string> cases[] = {
        {Words::thisComputerTitle(), "This computer"},
        {Words::computerNameFallback(), "Computer"},
        {Words::showingSide(), "the computer"},
        {Words::yourComputer(), "your computer"},
        {Words::notConnected(), "This computer isn't connected to a network."},
        {Words::needsTerminalSudo(), " · needs a terminal (sudo)"},
        {Words::sameNetwork(), "Sign in to these servers from Tarnwick on your iPhone or iPad with Face ID. Have it on "
                               "the same network as this computer."},
        {Words::settingUp(), "Setting up your servers… approve any 1Password prompts on this computer."},
        {Words::sheetHelp(""), "The computer signs in with `ssh <host>` once to add the device's key. Add a Tailscale "
                               "address so the device can connect when you're away."},
        {Words::sheetHelp("web1"), "The computer signs in with `ssh web1` once to add the device's key. Add a Tailscale "
                                   "address so the device can connect when you're away."},
        {Words::localKeyFailed("Permission denied"), "The computer couldn't add this device's key: Permission denied"},
        {Words::hostKeysFromKnownHosts("Box"), "  · Box: host keys taken from this computer's known_hosts."},
        {Words::firewallOn(Platform::Firewall::ufw, 43095),
         "The ufw firewall is on. If the iPhone or iPad can't connect, allow the pairing port with "
         "`sudo ufw allow 43095/tcp`."},
        {Words::firewallOn(Platform::Firewall::firewalld, 50000),
         "The firewalld firewall is on. If the iPhone or iPad can't connect, allow the pairing port with "
         "`sudo firewall-cmd --add-port=50000/tcp`."},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}
