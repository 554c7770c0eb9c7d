#include "platform/net/AddressChoice.hpp"

#include "platform/language/Language.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>

namespace Platform {
namespace {

// Kinds of interface that look like Ethernet (they have a link-layer address) but carry no local
// network: tap devices (kind "tun"), overlays and dummies.
constexpr std::array notLocalKinds = {"tun", "wireguard", "dummy", "vxlan", "geneve", "gretap", "ip6gretap"};

bool isOneOf(const std::string& kind, const auto& kinds)
{
    return std::ranges::any_of(kinds, [&](const char* k) { return kind == k; });
}

bool hasHardwareAddress(const NetworkInterface& link)
{
    return link.linkType == "ether" && !link.hardwareAddress.empty() && link.hardwareAddress != "00:00:00:00:00:00";
}

// A bridge joins a local network only through a port that is not virtual: docker0 and virbr0 have
// none (their ports are veth and tap devices of containers and machines), a br0 holding eth0 has one.
bool hasPhysicalPort(const NetworkInterface& bridge, const KernelNetwork& network)
{
    return std::ranges::any_of(network.interfaces, [&](const NetworkInterface& port) {
        return port.master == bridge.name && port.kind != "veth" && !isOneOf(port.kind, notLocalKinds);
    });
}

bool isLocalNetwork(const NetworkInterface& link, const KernelNetwork& network)
{
    if (!hasHardwareAddress(link) || link.has("POINTOPOINT") || link.name.starts_with("tailscale")) return false;
    if (isOneOf(link.kind, notLocalKinds)) return false;
    return link.kind != "bridge" || hasPhysicalPort(link, network);
}

NetworkKind kindOf(const NetworkInterface& link, bool local)
{
    if (local) return link.name.starts_with("wl") ? NetworkKind::wifi : NetworkKind::ethernet;
    if (link.name.starts_with("tailscale")) return NetworkKind::tailscale;
    if (link.kind == "bridge" || link.kind == "veth") return NetworkKind::virtualBridge;
    const bool tunnel = link.kind == "tun" || link.kind == "wireguard" || link.has("POINTOPOINT") ||
                        link.linkType == "none" || link.linkType == "ppp";
    return tunnel ? NetworkKind::vpn : NetworkKind::other;
}

std::optional<std::uint32_t> ipv4Number(const std::string& text)
{
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
    return ntohl(parsed.s_addr);
}

bool inRange(std::uint32_t address, std::uint32_t network, int prefix)
{
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - prefix);
    return (address & mask) == network;
}

// 0: private (RFC 1918), 1: other, 2: IPv4 link-local (what an interface takes when no DHCP answers).
int addressRank(std::uint32_t address)
{
    if (inRange(address, 0x0A000000, 8) || inRange(address, 0xAC100000, 12) || inRange(address, 0xC0A80000, 16)) return 0;
    if (inRange(address, 0xA9FE0000, 16)) return 2;
    return 1;
}

// Past the local networks, tunnels may lead to a phone (one on the same VPN or tailnet); a bridge of
// containers or machines never does.
int networkRank(NetworkKind kind)
{
    if (kind == NetworkKind::virtualBridge) return 2;
    if (kind == NetworkKind::other) return 1;
    return 0;
}

struct Candidate {
    NetworkAddress value;
    bool local = false;
    std::optional<std::int64_t> routeMetric; // its interface's lowest default-route metric, if it has one
    int rank = 1;
    std::size_t order = 0;

    auto key() const
    {
        return std::tuple(!local, !routeMetric, routeMetric.value_or(0), networkRank(value.kind), rank, order);
    }
};

std::optional<std::int64_t> lowestMetric(const std::string& interface, const KernelNetwork& network)
{
    std::optional<std::int64_t> lowest;
    for (const DefaultRoute& route : network.defaultRoutes)
        if (route.interface == interface) lowest = std::min(route.metric, lowest.value_or(std::numeric_limits<std::int64_t>::max()));
    return lowest;
}

std::vector<Candidate> candidatesOf(const KernelNetwork& network)
{
    std::vector<Candidate> found;
    for (const NetworkInterface& link : network.interfaces) {
        if (!link.has("UP") || link.has("LOOPBACK")) continue;
        const bool local = isLocalNetwork(link, network);
        for (const std::string& address : link.ipv4) {
            const auto number = ipv4Number(address);
            if (!number) continue;
            found.push_back({.value = {address, link.name, kindOf(link, local)},
                             .local = local,
                             .routeMetric = lowestMetric(link.name, network),
                             .rank = addressRank(*number),
                             .order = found.size()});
        }
    }
    return found;
}

} // namespace

std::vector<NetworkAddress> reachableAddresses(const KernelNetwork& network)
{
    std::vector<Candidate> candidates = candidatesOf(network);
    std::ranges::sort(candidates, {}, &Candidate::key);
    if (candidates.empty() || (!candidates.front().local && !candidates.front().routeMetric)) return {};
    std::vector<NetworkAddress> addresses;
    for (Candidate& candidate : candidates) addresses.push_back(std::move(candidate.value));
    return addresses;
}

NetworkAddress givenAddress(std::string address) { return {std::move(address), "", NetworkKind::given}; }

std::string networkName(const NetworkAddress& address)
{
    // TRANSLATORS: the kind of a network, then {interface}, the name of its network interface (wlan0, eth0).
    const Language::Values values{{"interface", address.interface}};
    switch (address.kind) {
    case NetworkKind::wifi: return i18n("Wi-Fi {interface}", values);
    case NetworkKind::ethernet: return i18n("Ethernet {interface}", values);
    case NetworkKind::vpn: return i18n("VPN {interface}", values);
    case NetworkKind::tailscale: return i18n("Tailscale {interface}", values);
    case NetworkKind::virtualBridge: return i18n("virtual network {interface}", values);
    case NetworkKind::other: return i18n("network {interface}", values);
    case NetworkKind::given: break;
    }
    return {};
}

std::string listeningOn(const NetworkAddress& address)
{
    // TRANSLATORS: under the QR code and in the terminal; {address} is an IP address the user gave.
    if (address.kind == NetworkKind::given) return i18n("Listening at {address}", {{"address", address.address}});
    // TRANSLATORS: {network} is e.g. "Wi-Fi wlan0", {address} an IP address.
    return i18n("Listening on {network}, {address}", {{"network", networkName(address)}, {"address", address.address}});
}

} // namespace Platform
