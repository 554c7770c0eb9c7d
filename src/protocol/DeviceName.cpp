#include "protocol/DeviceName.hpp"

#include "platform/text/Unicode.hpp"

namespace Pairing {

std::string cleaned(std::string_view name)
{
    // Once control characters are gone (tab and line breaks among them), only space separators remain
    // as white space to trim.
    const std::string visible = Platform::trimWhitespace(Platform::removeControlAndFormat(Platform::repairUTF8(name)));
    if (visible.empty()) return "Device";
    return Platform::graphemePrefix(visible, maxDeviceNameCharacters);
}

} // namespace Pairing
