#include "protocol/PairingProtocol.hpp"

#include <cstdint>
#include <cstdlib>

// Cipher::open on arbitrary text: it either opens and advances by one, or fails with the one opening error
// and leaves the cipher exactly as it was. The first byte picks the label and whether to seal the rest first,
// so authenticated messages are reached too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    static constexpr std::string_view labels[] = {"req", "res", "ack"};
    const auto label = labels[data[0] % 3];
    const bool sealFirst = data[0] & 0x80;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    const Platform::SecretBytes key(Platform::Bytes(32, 0x5A));
    Pairing::Cipher sender{.send = key, .receive = key};
    Pairing::Cipher cipher{.send = key, .receive = key};
    const std::string sealed = sealFirst ? sender.seal(Platform::bytesOf(rest), label) : std::string(rest);
    const Pairing::Cipher before = cipher;
    try {
        const Platform::Bytes plaintext = cipher.open(sealed, label);
        if (cipher.received != before.received + 1 || cipher.sent != before.sent) std::abort();
        if (sealFirst && plaintext != Platform::bytesOf(rest)) std::abort();
    } catch (const PairingError& error) {
        if (sealFirst || error.message() != Pairing::Messages::notOpened || !(cipher == before)) std::abort();
    }
    return 0;
}
