#include "platform/NetworkTools.hpp"
#include "setup/SSHConfig.hpp"

#include <cstdint>
#include <cstdlib>

// The readers of text that other programs and the user write: the ssh configuration and the
// network tools' output.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const PairKit::SSHHost& host : PairKit::parseSSHConfig(text)) {
        // Only concrete names: never empty, never a pattern, a negation or two names in one.
        if (host.alias.empty() || host.alias.find_first_of("*?! ") != std::string::npos) std::abort();
        if ((host.hostName && host.hostName->empty()) || (host.user && host.user->empty())) std::abort();
    }
    const auto interface = Platform::LinuxTools::routeInterface(text);
    if (interface && interface->empty()) std::abort();
    (void)Platform::MacTools::routeInterface(text);
    (void)Platform::LinuxTools::addressIn(text);
    (void)Platform::MacTools::addressIn(text);
    if (const auto address = Platform::tailscaleAddressIn(text); address && !address->starts_with("100.")) std::abort();
    (void)Platform::LinuxTools::ufwEnabled(text);
    return 0;
}
