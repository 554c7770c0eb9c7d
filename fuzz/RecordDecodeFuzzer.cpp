/*
 * Decodes the same text as each of three record types and aborts if an accepted record changes
 * when encoded and read again. Text that a decoder rejects ends that check quietly.
 */
#include "protocol/PairingProtocol.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

// A decoded record written by the shared encoder reads back as the same record.
template <typename Record>
void roundTrip(std::string_view text)
{
    const auto record = Record::decode(text);
    if (!record) return;
    if (Record::decode(Pairing::encoder(record->toJSON())) != record) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    roundTrip<Pairing::Request>(text);
    roundTrip<Pairing::Acknowledgement>(text);
    roundTrip<Pairing::Response>(text);
    if (const auto response = Pairing::Response::decode(text)) {
        // Only decoded responses get here, and a refusal must carry the one unusableReply message.
        const auto problem = Pairing::checkServers(response->servers);
        if (problem && *problem != Pairing::Messages::unusableReply) std::abort();
    }
    return 0;
}
