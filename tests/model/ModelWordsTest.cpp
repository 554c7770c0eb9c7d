#include "model/ModelWords.hpp"

#include <gtest/gtest.h>

// The start of a pairing speaks of this computer, and the firewall line says how to open the port.
TEST(ModelWordsTest, LinuxSpeaksOfThisComputer)
{
    const std::pair<std::string, std::string> cases[] = {
        {ModelWords::notConnected(), "This computer isn't connected to a network."},
        {ModelWords::firewallOn(Platform::Firewall::ufw, 43095),
         "The ufw firewall is on. If the iPhone or iPad can't connect, allow the pairing port with "
         "`sudo ufw allow 43095/tcp`."},
        {ModelWords::firewallOn(Platform::Firewall::firewalld, 50000),
         "The firewalld firewall is on. If the iPhone or iPad can't connect, allow the pairing port with "
         "`sudo firewall-cmd --add-port=50000/tcp`."},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}
