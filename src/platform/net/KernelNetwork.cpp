/*
 * Turns two JSON texts, one of interfaces and one of routes, into a KernelNetwork. Each text is
 * first reduced to an array, then a single pass over its elements builds the plain structs through
 * small lookup helpers that answer empty for a missing or mistyped member. Bad input therefore
 * shortens the result instead of raising a parse error. The two halves are read independently and
 * are tied together only by the interface name.
 */
#include "platform/net/KernelNetwork.hpp"

#include "platform/text/Json.hpp"

#include <algorithm>

namespace Platform {
namespace {

using nlohmann::json;

json parsed(std::string_view text)
{
    // With exceptions off, malformed text yields a discarded value, which is not an array and so
    // becomes an empty one below.
    json value = json::parse(text, nullptr, false);
    return value.is_array() ? value : json::array();
}

std::string stringAt(const json& object, const char* key)
{
    // On a value that is not an object, find gives end(), so the answer is an empty string.
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::vector<std::string> stringsAt(const json& object, const char* key)
{
    std::vector<std::string> found;
    const auto list = object.find(key);
    if (list == object.end() || !list->is_array()) return found;
    for (const json& item : *list)
        if (item.is_string()) found.push_back(item.get<std::string>());
    return found;
}

std::vector<std::string> ipv4Of(const json& link)
{
    std::vector<std::string> found;
    const auto info = link.find("addr_info");
    if (info == link.end() || !info->is_array()) return found;
    for (const json& address : *info) {
        // IPv6 entries have the family "inet6" and are dropped here; the order of the rest is
        // kept, since address choice falls back on it.
        if (!address.is_object() || stringAt(address, "family") != "inet") continue;
        if (std::string local = stringAt(address, "local"); !local.empty()) found.push_back(std::move(local));
    }
    return found;
}

std::string kindOf(const json& link)
{
    const auto info = link.find("linkinfo");
    return info != link.end() && info->is_object() ? stringAt(*info, "info_kind") : std::string();
}

std::vector<NetworkInterface> interfacesIn(const json& links)
{
    std::vector<NetworkInterface> found;
    for (const json& link : links) {
        if (!link.is_object()) continue;
        NetworkInterface entry{.name = stringAt(link, "ifname"),
                               .flags = stringsAt(link, "flags"),
                               .linkType = stringAt(link, "link_type"),
                               .hardwareAddress = stringAt(link, "address"),
                               .kind = kindOf(link),
                               .master = stringAt(link, "master"),
                               .ipv4 = ipv4Of(link)};
        // Bridge ports and routes refer to an interface by name. A nameless bridge would match
        // every interface whose master is empty.
        if (!entry.name.empty()) found.push_back(std::move(entry));
    }
    return found;
}

// The main table's routes carry no "table" member; a route over several paths names its devices
// in "nexthops".
std::vector<DefaultRoute> defaultRoutesIn(const json& routes)
{
    std::vector<DefaultRoute> found;
    for (const json& route : routes) {
        if (!route.is_object() || stringAt(route, "dst") != "default") continue;
        if (const std::string table = stringAt(route, "table"); !table.empty() && table != "main") continue;
        const auto metricValue = route.find("metric");
        // A route without a metric counts as 0, which ranks ahead of any positive one.
        const std::int64_t metric = metricValue != route.end() ? jsonInteger(*metricValue).value_or(0) : 0;
        std::vector<std::string> devices;
        if (std::string dev = stringAt(route, "dev"); !dev.empty()) devices.push_back(std::move(dev));
        if (const auto hops = route.find("nexthops"); hops != route.end() && hops->is_array()) {
            for (const json& hop : *hops)
                if (hop.is_object() && !stringAt(hop, "dev").empty()) devices.push_back(stringAt(hop, "dev"));
        }
        // One entry per device, all with the route's metric: next hops on eth0 and eth1 with
        // metric 100 give {eth0, 100} and {eth1, 100}.
        for (std::string& dev : devices) found.push_back({std::move(dev), metric});
    }
    return found;
}

} // namespace

// Compares whole flags, case included, so "LOWER_UP" does not count as "UP".
bool NetworkInterface::has(std::string_view flag) const { return std::ranges::find(flags, flag) != flags.end(); }

KernelNetwork kernelNetworkFromIp(std::string_view addresses, std::string_view routes)
{
    return {interfacesIn(parsed(addresses)), defaultRoutesIn(parsed(routes))};
}

} // namespace Platform
