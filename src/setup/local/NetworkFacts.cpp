#include "setup/local/NetworkFacts.hpp"

#include "platform/files/Files.hpp"
#include "platform/net/KernelNetwork.hpp"
#include "platform/net/NetworkTools.hpp"
#include "setup/run/Runner.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace PairKit {
namespace {

namespace Tools = Platform::LinuxTools;

// The tools answer in their output; their exit status carries nothing the readers need.
std::string outputOf(const Platform::ToolCommand& command) { return run(command.path, command.arguments).output; }

bool isExecutableFile(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::vector<Platform::NetworkAddress> reachableAddresses()
{
    return Platform::reachableAddresses(
        Platform::kernelNetworkFromIp(outputOf(Tools::interfaces()), outputOf(Tools::routes())));
}

std::optional<std::string> tailscaleAddress()
{
    if (!isExecutableFile(Tools::tailscalePath)) return std::nullopt;
    return Platform::tailscaleAddressIn(outputOf(Platform::tailscaleIPv4(Tools::tailscalePath)));
}

bool firewallOn() { return activeFirewall().has_value(); }

std::optional<Platform::Firewall> activeFirewall()
{
    // Either of the two usual front ends may guard this machine: ufw records whether it is enabled in
    // its configuration (readable without root); firewalld answers for its running state.
    try {
        if (Tools::ufwEnabled(Platform::textOf(Platform::readFile(Tools::ufwConfigPath)))) return Platform::Firewall::ufw;
    } catch (const std::system_error&) {
        // No ufw here.
    }
    const Platform::ToolCommand firewalld = Tools::firewalldState();
    if (isExecutableFile(firewalld.path) && Tools::firewalldRunning(outputOf(firewalld))) return Platform::Firewall::firewalld;
    return std::nullopt;
}

} // namespace PairKit
