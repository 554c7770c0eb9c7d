#include "platform/net/NetworkTools.hpp"
#include "setup/sshconfig/SSHConfig.hpp"

#include <cstdint>
#include <cstdlib>

// The readers of text that other programs and the user write: the ssh configuration and the
// network tools' output.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first Includes name the same text again, so nesting is exercised; a budget keeps a text with
    // several Include words from growing without bound.
    int includes = 32;
    const PairKit::IncludeReader includeItself = [&](const std::string&) {
        return --includes >= 0 ? std::vector<std::string>{std::string(text)} : std::vector<std::string>{};
    };
    for (const PairKit::SSHHost& host : PairKit::parseSSHConfig(text, includeItself)) {
        // Only names ssh connects to: never empty, a pattern, a negation, an option or two names in one.
        if (!PairKit::isImportableName(host.alias) || host.alias.find_first_of("*?! \t") != std::string::npos) std::abort();
        if ((host.hostName && host.hostName->empty()) || (host.user && host.user->empty())) std::abort();
        if (host.port && (*host.port < 1 || *host.port > 65535)) std::abort();
    }
    if (const auto port = PairKit::resolvedSettings(text).port; port && *port < 0) std::abort();
    if (const auto address = Platform::tailscaleAddressIn(text); address && !address->starts_with("100.")) std::abort();
    (void)Platform::LinuxTools::ufwEnabled(text);
    return 0;
}
