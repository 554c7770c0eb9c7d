#include "protocol/PairingProtocol.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto link = Pairing::Link::parse(text);
        // Whatever parses must survive its own text form unchanged.
        if (Pairing::Link::parse(link.text()) != link) std::abort();
    } catch (const PairingError&) {
    }
    return 0;
}
