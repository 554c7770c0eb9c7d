/*
 * Runs arbitrary bytes through decodeConfig and aborts if an accepted config changes on a save and
 * reload; ConfigError is a normal rejection, other exceptions escape.
 */
#include "setup/list/PairConfig.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const PairConfig config = PairKit::decodeConfig(text);
        // Whatever loads must be saved and loaded again unchanged.
        if (PairKit::decodeConfig(PairKit::encodeConfig(config)) != config) std::abort();
    } catch (const PairKit::ConfigError&) {
    }
    return 0;
}
