#pragma once

#include "platform/net/NetworkTools.hpp"

#include <cstdint>
#include <string>

// What the model says of this computer's network when a pairing starts.
namespace ModelWords {

// "This computer isn't connected to a network."
std::string notConnected();
// The log line shown when a firewall is on; `port` is the pairing port it must let through.
std::string firewallOn(Platform::Firewall firewall, std::uint16_t port);

} // namespace ModelWords
