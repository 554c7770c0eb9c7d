#pragma once

#include "platform/net/KernelNetwork.hpp"

#include <string>
#include <vector>

// Which of this computer's addresses a phone on the local network can reach. A VPN may hold the
// default route, and container bridges, Tailscale and second network cards sit beside the LAN: the
// address of a local network (Ethernet or Wi-Fi) comes first whatever the routes say.
namespace Platform {

enum class NetworkKind { wifi, ethernet, vpn, tailscale, virtualBridge, other, given };

struct NetworkAddress {
    std::string address;   // IPv4, dotted
    std::string interface; // empty for an address given by the user
    NetworkKind kind = NetworkKind::other;
    friend bool operator==(const NetworkAddress&, const NetworkAddress&) = default;
};

// The IPv4 addresses of the interfaces that are up, other than loopback, the one to use first:
// - local-network interfaces (a link-layer address, not point-to-point, not a tunnel, not a bridge
//   for containers or virtual machines) before any other;
// - then those with a default route (a lower metric first); then tunnels before other networks and
//   container bridges last; then private (RFC 1918) addresses, other addresses, IPv4 link-local ones
//   last; otherwise in the kernel's order.
// With no local network the default route's interface comes first, as a phone on the same VPN or
// tailnet reaches that; with neither, nothing is reachable and the answer is empty.
std::vector<NetworkAddress> reachableAddresses(const KernelNetwork& network);

// An address the user named (--host), whatever network it is on.
NetworkAddress givenAddress(std::string address);

// The network in words: "Wi-Fi wlp2s0", "VPN tun0", "Tailscale tailscale0"; empty for a given one.
std::string networkName(const NetworkAddress& address);
// Where a pairing listens, as one sentence without its full stop: "Listening on Wi-Fi wlp2s0, 192.168.1.20";
// "Listening at 192.0.2.7" for a given address.
std::string listeningOn(const NetworkAddress& address);

} // namespace Platform
