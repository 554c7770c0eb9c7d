#pragma once

#include "platform/Words.hpp"

#include <optional>
#include <string>

namespace PairKit {

// This computer's IPv4 address on the interface of its default route; nothing without a network.
std::optional<std::string> defaultInterfaceAddress();

// The address (100.x) that a connected Tailscale gives this computer; nothing when it is not
// installed, not running or not connected.
std::optional<std::string> tailscaleAddress();

// Whether the platform's firewall is enabled.
bool firewallOn();

// Which firewall is enabled, if any (on Linux ufw is asked first, then firewalld).
std::optional<Platform::Firewall> activeFirewall();

} // namespace PairKit
