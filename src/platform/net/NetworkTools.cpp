/*
 * Builds commands as plain values and interprets text passed in, running nothing itself. A caller
 * runs a command and gives its output, or the ufw configuration text, to the matching reader.
 */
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

namespace LinuxTools {

ToolCommand interfaces() { return {"/sbin/ip", {"-j", "-d", "address", "show"}}; }

ToolCommand routes() { return {"/sbin/ip", {"-j", "-4", "route", "show", "table", "all"}}; }

ToolCommand firewalldState() { return {"/usr/bin/firewall-cmd", {"--state"}}; }

// The whole trimmed output must match: a trailing newline is accepted, "not running" is not.
bool firewalldRunning(std::string_view output) { return trimmed(output, whitespace) == "running"; }

// A missing key yields nullopt, which compares unequal to "yes"; the match is case-sensitive.
bool ufwEnabled(std::string_view config) { return environmentFileValue(config, "ENABLED") == "yes"; }

} // namespace LinuxTools

} // namespace Platform
