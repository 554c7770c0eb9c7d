#include "setup/NetworkFacts.hpp"

#include "platform/NetworkTools.hpp"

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

TEST(NetworkTools, LinuxCommandsAndOutput)
{
    EXPECT_EQ(LinuxTools::defaultRoute(), (ToolCommand{"/sbin/ip", {"-4", "route", "show", "default"}}));
    EXPECT_EQ(LinuxTools::interfaceAddress("eth0"), (ToolCommand{"/sbin/ip", {"-4", "-o", "addr", "show", "dev", "eth0"}}));
    EXPECT_EQ(tailscaleIPv4(LinuxTools::tailscalePath), (ToolCommand{"/usr/bin/tailscale", {"ip", "-4"}}));

    const Answers routes = {
        {"default via 192.0.2.1 dev eth0 \n", "eth0"},
        {"default via 192.168.1.1 dev wlp2s0 proto dhcp src 192.168.1.50 metric 600 \n"
         "default via 10.8.0.1 dev tun0 metric 900 \n", "wlp2s0"},
        {"default dev wg0 scope link \n", "wg0"},
        {"default proto static metric 100 \n\tnexthop via 10.0.0.1 dev eth1 weight 1 \n\tnexthop via 10.0.1.1 dev eth2 weight 1 \n", "eth1"},
        {"", std::nullopt},
        {"default via 192.0.2.1 dev\n", std::nullopt},
    };
    for (const auto& [output, interface] : routes) EXPECT_EQ(LinuxTools::routeInterface(output), interface) << output;

    const Answers addresses = {
        {"4: eth0    inet 192.0.2.2/24 brd 192.0.2.255 scope global eth0\\       valid_lft forever preferred_lft forever\n", "192.0.2.2"},
        {"3: wlp2s0    inet 192.168.1.50/24 brd 192.168.1.255 scope global dynamic noprefixroute wlp2s0\\       valid_lft 85644sec preferred_lft 85644sec\n"
         "3: wlp2s0    inet 192.168.1.77/24 scope global secondary wlp2s0\\       valid_lft forever preferred_lft forever\n", "192.168.1.50"},
        {"7: tun0    inet 10.8.0.6 peer 10.8.0.5/32 scope global tun0\\       valid_lft forever preferred_lft forever\n", "10.8.0.6"},
        {"", std::nullopt},
        {"4: eth0    inet garbage/24 scope global eth0\n", std::nullopt},
    };
    for (const auto& [output, address] : addresses) EXPECT_EQ(LinuxTools::addressIn(output), address) << output;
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
    const std::optional<std::string> address = PairKit::defaultInterfaceAddress();
    if (kernelHasDefaultRoute()) {
        EXPECT_TRUE(address.has_value()) << "the kernel has a default route";
    }
    if (address) {
        in_addr parsed{};
        EXPECT_EQ(::inet_pton(AF_INET, address->c_str(), &parsed), 1) << *address;
        EXPECT_TRUE(ownIPv4Addresses().contains(*address)) << *address << " is not an address of this machine";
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
