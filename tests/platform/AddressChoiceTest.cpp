// Which address the phone is given, over what the kernel answered for networks made in namespaces
// (data/networks; record.sh makes them again), and the rules no recording shows.

#include "platform/files/Files.hpp"
#include "platform/net/AddressChoice.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Platform;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

using Kind = NetworkKind;
using Addresses = std::vector<NetworkAddress>;

// Each name stands for a pair of files, `name.addresses.json` and `name.routes.json`. Both go
// through kernelNetworkFromIp, so a recorded case exercises the parser as well as the choice. The
// endings are added to the string because `/` on a path would start another folder level.
KernelNetwork recorded(const std::string& name)
{
    const std::filesystem::path base = std::filesystem::path(TARNWICK_TEST_DATA_DIR) / "networks" / name;
    return kernelNetworkFromIp(textOf(readFile(base.string() + ".addresses.json")),
                               textOf(readFile(base.string() + ".routes.json")));
}

TEST(AddressChoice, RecordedNetworks)
{
    const NetworkAddress lan{"192.168.1.20", "enp3s0", Kind::ethernet};
    const NetworkAddress tunnel{"10.8.0.5", "tun0", Kind::vpn};
    // ElementsAreArray compares in order, so each list fixes the ranking as well as the selection:
    // the LAN address comes before a VPN or Tailscale one, and virtual bridges come last. An empty
    // list means that no address may be offered.
    const std::pair<const char*, Addresses> cases[] = {
        {"lan-and-full-tunnel", {lan, tunnel}},
        {"tunnel-alone", {tunnel}},
        {"lan-docker-tailscale",
         {lan, {"100.101.102.103", "tailscale0", Kind::tailscale}, {"172.17.0.1", "docker0", Kind::virtualBridge}}},
        {"two-lans", {{"10.1.2.3", "enp4s0", Kind::ethernet}, {"192.168.50.2", "enp3s0", Kind::ethernet}}},
        {"loopback-only", {}},
        {"wifi-and-full-tunnel", {{"192.168.1.20", "wlp2s0", Kind::wifi}, tunnel}},
        {"wifi-and-libvirt", {{"192.168.0.34", "wlan0", Kind::wifi}, {"192.168.122.1", "virbr0", Kind::virtualBridge}}},
        {"wireguard-full-tunnel", {lan, {"10.66.66.2", "wg0", Kind::vpn}}},
        {"link-local-only", {{"169.254.23.5", "enp3s0", Kind::ethernet}}},
        {"bridged-lan-and-full-tunnel", {{"192.168.1.20", "br0", Kind::ethernet}, tunnel}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THAT(reachableAddresses(recorded(name)), ElementsAreArray(expected));
    }
}

// With the defaults this is a plain card that is up. A kind of "tun" or "bridge" makes it a tap
// device or a bridge, while the link type stays "ether", so the link type alone can't tell these
// apart.
NetworkInterface ethernet(std::string name, std::vector<std::string> ipv4, std::string kind = "",
                          std::vector<std::string> flags = {"UP"})
{
    return {.name = std::move(name), .flags = std::move(flags), .linkType = "ether",
            .hardwareAddress = "52:54:00:12:34:56", .kind = std::move(kind), .ipv4 = std::move(ipv4)};
}

// Unlike a tap made by ethernet(), this has link type "none" and no hardware address, though both
// carry the kind "tun".
NetworkInterface tun(std::string name, std::vector<std::string> ipv4)
{
    return {.name = std::move(name), .flags = {"POINTOPOINT", "UP"}, .linkType = "none", .kind = "tun",
            .ipv4 = std::move(ipv4)};
}

// A port names its bridge in `master`; the bridge itself holds no list of ports. The name must
// therefore match that of another interface in the same network.
NetworkInterface portOf(NetworkInterface port, std::string bridge)
{
    port.master = std::move(bridge);
    return port;
}

TEST(AddressChoice, RulesBeyondTheRecordings)
{
    struct Case {
        const char* what;
        KernelNetwork network;
        Addresses expected;
    };
    const Case cases[] = {
        {"tunnels without a default route: nothing, as before",
         {{tun("tun0", {"10.8.0.5"}), tun("tailscale0", {"100.101.102.103"})}, {}},
         {}},
        {"private, then other, then link-local addresses of one card",
         {{ethernet("eth0", {"169.254.9.9", "203.0.113.4", "172.20.0.9"})}, {}},
         {{"172.20.0.9", "eth0", Kind::ethernet}, {"203.0.113.4", "eth0", Kind::ethernet},
          {"169.254.9.9", "eth0", Kind::ethernet}}},
        {"an interface that is down, and loopback by flag, are left out",
         {{ethernet("eth0", {"192.168.1.20"}, "", {"BROADCAST"}), ethernet("lo1", {"10.9.9.9"}, "", {"LOOPBACK", "UP"}),
           tun("tun0", {"10.8.0.5"})},
          {{"tun0", 50}}},
         {{"10.8.0.5", "tun0", Kind::vpn}}},
        {"two default routes on LANs: the lower metric first",
         {{ethernet("eth0", {"192.168.1.20"}), ethernet("eth1", {"10.1.2.3"})}, {{"eth0", 600}, {"eth1", 100}}},
         {{"10.1.2.3", "eth1", Kind::ethernet}, {"192.168.1.20", "eth0", Kind::ethernet}}},
        {"a tap device and a bridge of taps are not LANs",
         {{ethernet("tap0", {"10.0.5.1"}, "tun"), ethernet("br-1a2b", {"172.18.0.1"}, "bridge"),
           portOf(ethernet("tap1", {}, "tun"), "br-1a2b")},
          {{"tap0", 0}}},
         {{"10.0.5.1", "tap0", Kind::vpn}, {"172.18.0.1", "br-1a2b", Kind::virtualBridge}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(reachableAddresses(c.network), ElementsAreArray(c.expected));
    }
}

TEST(AddressChoice, ReadsWhatIpPrintsAndSkipsTheRest)
{
    // Two of the four entries survive. The number 42 and the object without "ifname" are dropped,
    // while eth1 stays although its flags are a string and its addr_info is an object. Of eth0's
    // addresses only the "inet" one is taken.
    const std::string links = R"([{"ifname":"eth0","flags":["UP"],"link_type":"ether","address":"52:54:00:12:34:56",)"
                              R"("addr_info":[{"family":"inet6","local":"fe80::1"},{"family":"inet","local":"10.0.0.2"}]},)"
                              R"(42,{"flags":["UP"]},{"ifname":"eth1","flags":"UP","addr_info":{}}])";
    const std::string routes = R"([{"dst":"default","nexthops":[{"gateway":"10.0.0.1","dev":"eth0"},{"dev":"eth1"}]},)"
                               R"({"dst":"default","dev":"tun0","table":"51820"},{"dst":"default","dev":"eth1","metric":"x"},)"
                               R"({"dst":"10.0.0.0/24","dev":"eth0"}])";
    const KernelNetwork network = kernelNetworkFromIp(links, routes);
    // This has to stop the test on failure, as the next lines index both interfaces.
    ASSERT_EQ(network.interfaces.size(), 2u);
    EXPECT_EQ(network.interfaces[0].ipv4, std::vector<std::string>{"10.0.0.2"});
    EXPECT_THAT(network.interfaces[1].flags, IsEmpty());
    EXPECT_EQ(network.defaultRoutes, (std::vector<DefaultRoute>{{"eth0", 0}, {"eth1", 0}, {"eth1", 0}}));

    // Text that isn't JSON and an object in place of the list both give an empty network instead
    // of an exception.
    EXPECT_EQ(kernelNetworkFromIp("Error: ip: not JSON", "{}"), KernelNetwork{});
}

TEST(AddressChoice, NetworksInWords)
{
    // An address from givenAddress has no interface to name, so its sentence says "at" and the
    // address alone.
    const std::pair<NetworkAddress, const char*> cases[] = {
        {{"192.168.1.20", "wlp2s0", Kind::wifi}, "Listening on Wi-Fi wlp2s0, 192.168.1.20"},
        {{"192.168.1.21", "enp3s0", Kind::ethernet}, "Listening on Ethernet enp3s0, 192.168.1.21"},
        {{"10.8.0.5", "tun0", Kind::vpn}, "Listening on VPN tun0, 10.8.0.5"},
        {{"100.101.102.103", "tailscale0", Kind::tailscale}, "Listening on Tailscale tailscale0, 100.101.102.103"},
        {{"172.17.0.1", "docker0", Kind::virtualBridge}, "Listening on virtual network docker0, 172.17.0.1"},
        {givenAddress("192.0.2.7"), "Listening at 192.0.2.7"},
    };
    for (const auto& [address, words] : cases) EXPECT_EQ(listeningOn(address), words);
}

} // namespace
