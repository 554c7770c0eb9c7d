#include "protocol/PairingProtocol.hpp"

#include <cstdint>
#include <cstdlib>

// validPublicKey, fingerprint and cleaned on arbitrary text; a valid key always has a fingerprint and a
// tag, and a cleaned name is never empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto print = Pairing::fingerprint(text);
    if (print && print->size() != 50) std::abort();
    if (Pairing::validPublicKey(text) && (!print || !Pairing::tag(text))) std::abort();
    if (Pairing::cleaned(text).empty()) std::abort();
    return 0;
}
