#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the kernel reports about this computer's network, as far as choosing an address needs it:
// the interfaces with their kind, flags and IPv4 addresses, and the main table's default routes.
namespace Platform {

struct NetworkInterface {
    std::string name = {};
    std::vector<std::string> flags = {}; // "UP", "LOOPBACK", "POINTOPOINT", ...
    std::string linkType = {};           // "ether", "none" (tunnels), "ppp", "loopback", ...
    std::string hardwareAddress = {};    // the link-layer address; empty when there is none
    std::string kind = {};               // "veth", "bridge", "tun" (tun and tap), "wireguard"...; empty for hardware
    std::string master = {};             // the bridge (or bond) this interface is a port of
    std::vector<std::string> ipv4 = {};  // its IPv4 addresses, the primary one first

    bool has(std::string_view flag) const;
    friend bool operator==(const NetworkInterface&, const NetworkInterface&) = default;
};

struct DefaultRoute {
    std::string interface;
    std::int64_t metric = 0;
    friend bool operator==(const DefaultRoute&, const DefaultRoute&) = default;
};

struct KernelNetwork {
    std::vector<NetworkInterface> interfaces;  // in the kernel's order
    std::vector<DefaultRoute> defaultRoutes;   // the main table's only: policy tables (a WireGuard
                                               // full tunnel's, Tailscale's) steer chosen traffic only
    friend bool operator==(const KernelNetwork&, const KernelNetwork&) = default;
};

// Reads the JSON that `ip -j -d address show` and `ip -j -4 route show table all` print. Entries that
// are not what they should be are skipped; text that is not JSON gives nothing.
KernelNetwork kernelNetworkFromIp(std::string_view addresses, std::string_view routes);

} // namespace Platform
