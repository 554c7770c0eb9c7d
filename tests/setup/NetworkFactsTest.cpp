/*
 * Checks how the machine's addresses, Tailscale address and firewall state are worked out. The
 * NetworkTools tests feed fixed text to the parsers and compare the exact commands to be run, so
 * they don't depend on the machine. The last test runs the real queries, whose answers vary, and
 * holds them against what the kernel and the file system say directly.
 */
#include "setup/local/NetworkFacts.hpp"

#include "platform/net/NetworkTools.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace Platform;

namespace {

using Answers = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The word "enable" also turns up in spirit among the comments, but the one setting that counts is
// the uncommented ENABLED line.
const std::string ufwConfig = R"(# /etc/ufw/ufw.conf
#

# Set to yes to start on boot. If setting this remotely, be sure to add a rule
# to allow your remote connection before starting ufw. Eg: 'ufw allow 22/tcp'
ENABLED=yes

# Please use the 'ufw-init' command to set this.
LOGLEVEL=low
)";

// Returns an empty set if the interfaces can't be listed, in which case any address reported by
// the code under test would fail the check.
std::set<std::string> ownIPv4Addresses()
{
    std::set<std::string> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
        found.insert(text);
    }
    ::freeifaddrs(list);
    return found;
}

// Whether the kernel's IPv4 routing table has a default route (destination 00000000).
bool kernelHasDefaultRoute()
{
    std::ifstream table("/proc/net/route");
    std::string interface, destination, rest;
    // Skips the column headings; the loop then takes the first two columns and discards the
    // remainder of each line.
    std::getline(table, rest);
    while (table >> interface >> destination && std::getline(table, rest))
        if (destination == "00000000") return true;
    return false;
}

} // namespace

TEST(NetworkTools, TailscaleFirstLineMustBeATailscaleAddress)
{
    // Blank lines at the start are skipped, but the first line with text decides: an error message
    // gives no address even when a valid one follows it.
    const Answers cases = {
        {"100.101.102.103\n", "100.101.102.103"},
        {"\n100.64.0.1\n", "100.64.0.1"},
        {"failed to connect to local tailscaled; it doesn't appear to be running\n100.64.0.1\n", std::nullopt},
        {"192.168.1.5\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, address] : cases) EXPECT_EQ(tailscaleAddressIn(output), address) << output;
}

TEST(NetworkTools, LinuxCommands)
{
    EXPECT_EQ(LinuxTools::interfaces(), (ToolCommand{"/sbin/ip", {"-j", "-d", "address", "show"}}));
    EXPECT_EQ(LinuxTools::routes(), (ToolCommand{"/sbin/ip", {"-j", "-4", "route", "show", "table", "all"}}));
    EXPECT_EQ(tailscaleIPv4(LinuxTools::tailscalePath), (ToolCommand{"/usr/bin/tailscale", {"ip", "-4"}}));
}

TEST(NetworkTools, LinuxFirewallState)
{
    EXPECT_TRUE(LinuxTools::ufwEnabled(ufwConfig));
    EXPECT_FALSE(LinuxTools::ufwEnabled("ENABLED=no\nLOGLEVEL=low\n"));
    // Quotes around the value are accepted, while a commented-out setting below doesn't count.
    EXPECT_TRUE(LinuxTools::ufwEnabled("ENABLED=\"yes\"\n"));
    EXPECT_FALSE(LinuxTools::ufwEnabled("# ENABLED=yes\n"));
    EXPECT_FALSE(LinuxTools::ufwEnabled(""));

    EXPECT_TRUE(LinuxTools::firewalldRunning("running\n"));
    // Contains the word "running", so a plain substring search would get this wrong.
    EXPECT_FALSE(LinuxTools::firewalldRunning("not running\n"));
    EXPECT_FALSE(LinuxTools::firewalldRunning(""));
}

// On this machine: answers of the right shape, consistent with what the kernel says directly.
TEST(NetworkFacts, AnswersHereArePlausible)
{
    const std::vector<Platform::NetworkAddress> addresses = PairKit::reachableAddresses();
    // Checked in one direction only: without a default route, the list may be empty or not.
    if (kernelHasDefaultRoute()) {
        EXPECT_FALSE(addresses.empty()) << "the kernel has a default route";
    }
    for (const auto& address : addresses) {
        EXPECT_TRUE(ownIPv4Addresses().contains(address.address)) << address.address << " is not an address of this machine";
        EXPECT_FALSE(address.address.starts_with("127.")) << address.interface;
    }

    const std::optional<std::string> tailscale = PairKit::tailscaleAddress();
    if (!std::filesystem::exists(LinuxTools::tailscalePath)) {
        EXPECT_EQ(tailscale, std::nullopt);
    }
    if (tailscale) {
        EXPECT_TRUE(tailscale->starts_with("100.")) << *tailscale;
    }

    const bool firewall = PairKit::firewallOn();
    // The two functions must agree: the firewall counts as on exactly when an active one can be
    // named.
    EXPECT_EQ(firewall, PairKit::activeFirewall().has_value());
    // If either file exists, the firewall may still be off, so nothing is claimed then.
    if (!std::filesystem::exists(LinuxTools::ufwConfigPath) && !std::filesystem::exists(LinuxTools::firewalldState().path)) {
        EXPECT_FALSE(firewall) << "neither ufw nor firewalld is installed";
    }
}
