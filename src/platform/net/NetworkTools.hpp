#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The programs that answer three questions about this computer's network (its addresses and routes,
// its Tailscale address, whether the firewall is on), and how to read what they print, so that each
// reader can be checked against recorded output.
namespace Platform {

// The firewalls whose state the tools below read.
enum class Firewall { ufw, firewalld };

struct ToolCommand {
    std::string path;
    std::vector<std::string> arguments;
    friend bool operator==(const ToolCommand&, const ToolCommand&) = default;
};

// `tailscale ip -4`: the first line when it is an address of the Tailscale range (100.x), else nothing.
ToolCommand tailscaleIPv4(const std::string& tailscalePath);
std::optional<std::string> tailscaleAddressIn(std::string_view output);

namespace LinuxTools {
inline const std::string tailscalePath = "/usr/bin/tailscale";
inline const std::string ufwConfigPath = "/etc/ufw/ufw.conf";

// Read by kernelNetworkFromIp (KernelNetwork.hpp).
ToolCommand interfaces();                                   // ip -j -d address show
ToolCommand routes();                                       // ip -j -4 route show table all
ToolCommand firewalldState();                               // firewall-cmd --state
bool firewalldRunning(std::string_view output);             // the output is "running"
bool ufwEnabled(std::string_view config);                   // ufw.conf says ENABLED=yes
} // namespace LinuxTools

} // namespace Platform
