#pragma once

#include "platform/net/AddressChoice.hpp"
#include "platform/net/NetworkTools.hpp"

#include <optional>
#include <string>
#include <vector>

namespace PairKit {

// This computer's IPv4 addresses that a phone may reach, the one to use first (a local network's
// before a VPN's that holds the default route); empty without a network.
std::vector<Platform::NetworkAddress> reachableAddresses();

// The address (100.x) that a connected Tailscale gives this computer; nothing when it is not
// installed, not running or not connected.
std::optional<std::string> tailscaleAddress();

// Whether a firewall is enabled.
bool firewallOn();

// Which firewall is enabled, if any (ufw is asked first, then firewalld).
std::optional<Platform::Firewall> activeFirewall();

} // namespace PairKit
