#include "platform/net/NetworkTools.hpp"

#include "platform/text/Text.hpp"

namespace Platform {
namespace {

constexpr std::string_view whitespace = " \t\n\v\f\r";

} // namespace

ToolCommand tailscaleIPv4(const std::string& tailscalePath) { return {tailscalePath, {"ip", "-4"}}; }

std::optional<std::string> tailscaleAddressIn(std::string_view output)
{
    const auto lines = splitNonEmpty(output, '\n');
    const std::string_view first = lines.empty() ? std::string_view() : lines.front();
    if (!first.starts_with("100.")) return std::nullopt;
    return std::string(first);
}

namespace MacTools {

ToolCommand defaultRoute() { return {"/sbin/route", {"-n", "get", "default"}}; }

std::optional<std::string> routeInterface(std::string_view output)
{
    for (const std::string_view line : splitNonEmpty(output, '\n')) {
        if (line.find("interface:") == std::string_view::npos) continue;
        const auto pieces = splitNonEmpty(line, ':');
        const std::string_view name = pieces.empty() ? std::string_view() : trimmed(pieces.back());
        return name.empty() ? std::nullopt : std::optional<std::string>(name);
    }
    return std::nullopt;
}

ToolCommand interfaceAddress(const std::string& interface) { return {"/usr/sbin/ipconfig", {"getifaddr", interface}}; }

std::optional<std::string> addressIn(std::string_view output)
{
    const std::string_view address = trimmed(output, whitespace);
    if (address.empty()) return std::nullopt;
    return std::string(address);
}

ToolCommand firewallState() { return {"/usr/libexec/ApplicationFirewall/socketfilterfw", {"--getglobalstate"}}; }

bool firewallEnabled(std::string_view output) { return output.find("enabled") != std::string_view::npos; }

} // namespace MacTools

namespace LinuxTools {

ToolCommand interfaces() { return {"/sbin/ip", {"-j", "-d", "address", "show"}}; }

ToolCommand routes() { return {"/sbin/ip", {"-j", "-4", "route", "show", "table", "all"}}; }

ToolCommand firewalldState() { return {"/usr/bin/firewall-cmd", {"--state"}}; }

bool firewalldRunning(std::string_view output) { return trimmed(output, whitespace) == "running"; }

bool ufwEnabled(std::string_view config) { return environmentFileValue(config, "ENABLED") == "yes"; }

} // namespace LinuxTools

} // namespace Platform
