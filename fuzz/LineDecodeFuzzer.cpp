#include "protocol/PairingProtocol.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the expected type, the rest is the line.
    static constexpr std::string_view types[] = {"hello", "key", "reveal", "box"};
    const auto type = types[data[0] % 4];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const auto line = Pairing::Line::decode(bytes, type, Pairing::boxLineLimit);
        // A decoded line re-encodes to a line that decodes to the same record.
        const std::string again = line.encode();
        if (again.empty() || Pairing::Line::decode(again, type, INT64_MAX) != line) std::abort();
    } catch (const PairingError&) {
    }
    return 0;
}
