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

// Output as `route -n get default` prints it on macOS.
const std::string macRoute = R"(   route to: default
destination: default
       mask: default
    gateway: 192.168.1.1
  interface: en0
      flags: <UP,GATEWAY,DONE,STATIC,PRCLONING,GLOBAL>
 recvpipe  sendpipe  ssthresh  rtt,msec    rttvar  hopcount      mtu     expire
       0         0         0         0         0         0      1500         0
)";

const std::string ufwConfig = R"(# /etc/ufw/ufw.conf
#

# Set to yes to start on boot. If setting this remotely, be sure to add a rule
# to allow your remote connection before starting ufw. Eg: 'ufw allow 22/tcp'
ENABLED=yes

# Please use the 'ufw-init' command to set this.
LOGLEVEL=low
)";

std::set<std::string> ownIPv4Addresses()
{
    std::set<std::string> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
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
    std::getline(table, rest);
    while (table >> interface >> destination && std::getline(table, rest))
        if (destination == "00000000") return true;
    return false;
}

} // namespace

TEST(NetworkTools, MacCommandsAreTheSystemTools)
{
    EXPECT_EQ(MacTools::defaultRoute(), (ToolCommand{"/sbin/route", {"-n", "get", "default"}}));
    EXPECT_EQ(MacTools::interfaceAddress("en0"), (ToolCommand{"/usr/sbin/ipconfig", {"getifaddr", "en0"}}));
    EXPECT_EQ(MacTools::firewallState(), (ToolCommand{"/usr/libexec/ApplicationFirewall/socketfilterfw", {"--getglobalstate"}}));
    EXPECT_EQ(tailscaleIPv4(MacTools::tailscalePath),
              (ToolCommand{"/Applications/Tailscale.app/Contents/MacOS/Tailscale", {"ip", "-4"}}));
}

TEST(NetworkTools, MacRouteNamesTheInterface)
{
    const Answers cases = {
        {macRoute, "en0"},
        {"interface: utun3\ninterface: en0\n", "utun3"}, // only the first interface line counts
        {"\n\n  interface:\ten1 \t\n", "en1"},
        {"   route to: default\ndestination: default\n", std::nullopt},
        {"", std::nullopt}, // no default route: route prints only to its error stream
    };
    for (const auto& [output, interface] : cases) EXPECT_EQ(MacTools::routeInterface(output), interface) << output;
    // Route output naming en0 leads to ipconfig being asked about en0.
    EXPECT_EQ(MacTools::interfaceAddress(*MacTools::routeInterface(macRoute)).arguments,
              (std::vector<std::string>{"getifaddr", "en0"}));
}

TEST(NetworkTools, MacAddressAndFirewallOutput)
{
    const Answers addresses = {{"192.168.1.23\n", "192.168.1.23"}, {"  10.0.0.4 \r\n", "10.0.0.4"}, {"", std::nullopt}, {"\n", std::nullopt}};
    for (const auto& [output, address] : addresses) EXPECT_EQ(MacTools::addressIn(output), address) << output;

    EXPECT_TRUE(MacTools::firewallEnabled("Firewall is enabled. (State = 1)\n"));
    EXPECT_FALSE(MacTools::firewallEnabled("Firewall is disabled. (State = 0)\n"));
    EXPECT_FALSE(MacTools::firewallEnabled(""));
    EXPECT_FALSE(MacTools::firewallEnabled("Firewall is Enabled.")) << "the word is matched exactly";
}

TEST(NetworkTools, TailscaleFirstLineMustBeATailscaleAddress)
{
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
    EXPECT_TRUE(LinuxTools::ufwEnabled("ENABLED=\"yes\"\n"));
    EXPECT_FALSE(LinuxTools::ufwEnabled("# ENABLED=yes\n"));
    EXPECT_FALSE(LinuxTools::ufwEnabled(""));

    EXPECT_TRUE(LinuxTools::firewalldRunning("running\n"));
    EXPECT_FALSE(LinuxTools::firewalldRunning("not running\n"));
    EXPECT_FALSE(LinuxTools::firewalldRunning(""));
}

// On this machine: answers of the right shape, consistent with what the kernel says directly.
TEST(NetworkFacts, AnswersHereArePlausible)
{
    const std::vector<Platform::NetworkAddress> addresses = PairKit::reachableAddresses();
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
    EXPECT_EQ(firewall, PairKit::activeFirewall().has_value());
    if (!std::filesystem::exists(LinuxTools::ufwConfigPath) && !std::filesystem::exists(LinuxTools::firewalldState().path)) {
        EXPECT_FALSE(firewall) << "neither ufw nor firewalld is installed";
    }
}
