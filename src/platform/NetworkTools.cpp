/*
 * Builds the command lines that ask the system about its network and firewall, and parses what
 * they print; nothing is run here. On both platforms the output of defaultRoute goes to
 * routeInterface, the interface found there goes into interfaceAddress, and that output goes to
 * addressIn. A parser that finds no answer returns nothing, or false for a firewall.
 */
#include "platform/NetworkTools.hpp"

#include "platform/Text.hpp"

#include <arpa/inet.h>

#include <algorithm>

namespace Platform {
namespace {

constexpr std::string_view whitespace = " \t\n\v\f\r";

// The words are views into the line, so they are valid only as long as the tool's output is.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> found;
    for (const std::string_view piece : splitNonEmpty(line, ' '))
        for (const std::string_view word : splitNonEmpty(piece, '\t')) found.push_back(word);
    return found;
}

bool isIPv4(const std::string& text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

} // namespace

ToolCommand tailscaleIPv4(const std::string& tailscalePath) { return {tailscalePath, {"ip", "-4"}}; }

std::optional<std::string> tailscaleAddressIn(std::string_view output)
{
    const auto lines = splitNonEmpty(output, '\n');
    const std::string_view first = lines.empty() ? std::string_view() : lines.front();
    // Only the first line counts, and a message printed in place of an address fails this test.
    if (!first.starts_with("100.")) return std::nullopt;
    return std::string(first);
}

namespace MacTools {

ToolCommand defaultRoute() { return {"/sbin/route", {"-n", "get", "default"}}; }

std::optional<std::string> routeInterface(std::string_view output)
{
    for (const std::string_view line : splitNonEmpty(output, '\n')) {
        if (line.find("interface:") == std::string_view::npos) continue;
        // "interface: en0" splits at the colon, and the last piece, trimmed, is "en0". The first
        // line with the label decides.
        const auto pieces = splitNonEmpty(line, ':');
        const std::string_view name = pieces.empty() ? std::string_view() : trimmed(pieces.back());
        return name.empty() ? std::nullopt : std::optional<std::string>(name);
    }
    return std::nullopt;
}

ToolCommand interfaceAddress(const std::string& interface) { return {"/usr/sbin/ipconfig", {"getifaddr", interface}}; }

std::optional<std::string> addressIn(std::string_view output)
{
    // The whole output is taken as the address, without the line end the tool prints; its form
    // isn't checked.
    const std::string_view address = trimmed(output, whitespace);
    if (address.empty()) return std::nullopt;
    return std::string(address);
}

ToolCommand firewallState() { return {"/usr/libexec/ApplicationFirewall/socketfilterfw", {"--getglobalstate"}}; }

// A plain search is enough, because "disabled" doesn't contain "enabled".
bool firewallEnabled(std::string_view output) { return output.find("enabled") != std::string_view::npos; }

} // namespace MacTools

namespace LinuxTools {

ToolCommand defaultRoute() { return {"/sbin/ip", {"-4", "route", "show", "default"}}; }

// "default via 192.0.2.1 dev eth0 proto dhcp metric 100"; a route over several paths names its
// devices on the "nexthop" lines that follow.
std::optional<std::string> routeInterface(std::string_view output)
{
    for (const std::string_view line : splitNonEmpty(output, '\n')) {
        const auto found = words(line);
        const auto dev = std::find(found.begin(), found.end(), "dev");
        // The word after "dev" is the device. The first line that has one wins, so with several
        // paths it is the first nexthop's.
        if (dev != found.end() && dev + 1 != found.end()) return std::string(dev[1]);
    }
    return std::nullopt;
}

ToolCommand interfaceAddress(const std::string& interface)
{
    return {"/sbin/ip", {"-4", "-o", "addr", "show", "dev", interface}};
}

// "2: eth0    inet 192.0.2.2/24 brd 192.0.2.255 scope global eth0\       valid_lft forever ..."
std::optional<std::string> addressIn(std::string_view output)
{
    for (const std::string_view line : splitNonEmpty(output, '\n')) {
        const auto found = words(line);
        // Whole words are compared, so an "inet6" line doesn't match.
        const auto inet = std::find(found.begin(), found.end(), "inet");
        if (inet == found.end() || inet + 1 == found.end()) continue;
        const std::string address(inet[1].substr(0, inet[1].find('/')));
        if (isIPv4(address)) return address;
    }
    return std::nullopt;
}

ToolCommand firewalldState() { return {"/usr/bin/firewall-cmd", {"--state"}}; }

// Compared as a whole, since "not running" also contains "running".
bool firewalldRunning(std::string_view output) { return trimmed(output, whitespace) == "running"; }

// Takes the text of a settings file, not a tool's output; a value other than exactly "yes" counts
// as off.
bool ufwEnabled(std::string_view config) { return environmentFileValue(config, "ENABLED") == "yes"; }

} // namespace LinuxTools

} // namespace Platform
