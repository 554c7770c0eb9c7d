/*
 * Seals and opens messages with one key and one counter per direction, so both sides must process
 * messages in the same order. A counter supplies the nonce and advances only after its message has
 * gone through. Refusals in open share one error, whatever the cause.
 */
#include "protocol/Cipher.hpp"

#include "protocol/Codes.hpp"
#include "protocol/Constants.hpp"
#include "protocol/PairingError.hpp"

#include <limits>

namespace Pairing {
namespace {

constexpr auto lastCounter = std::numeric_limits<std::uint64_t>::max();

[[noreturn]] void notOpened() { throw PairingError(i18n(Messages::notOpened)); }

} // namespace

Platform::ChaChaPoly::Nonce Cipher::nonce(std::uint64_t counter)
{
    Platform::ChaChaPoly::Nonce out{};
    // The highest byte goes first: counter 258 (0x0102) puts 1 in out[10] and 2 in out[11].
    for (std::size_t i = 0; i < 8; ++i) out[4 + i] = static_cast<std::uint8_t>(counter >> (56 - 8 * i));
    return out;
}

std::string Cipher::seal(Platform::ByteView plaintext, std::string_view label)
{
    if (plaintext.size() > static_cast<std::size_t>(maxMessageBytes)) throw PairingError(i18n(Messages::tooLarge));
    // The last counter value is never used, so the increment below cannot wrap to 0 and repeat a
    // nonce under the same key.
    if (sent == lastCounter) throw PairingError(i18n(Messages::malformed));
    const auto sealed = Platform::ChaChaPoly::seal(send.view(), nonce(sent), plaintext, Platform::bytesOf(label));
    ++sent;
    return base64URL(sealed);
}

Platform::Bytes Cipher::open(std::string_view sealed, std::string_view label)
{
    // A text longer than the largest sealed message could ever be is refused before decoding it.
    if (sealed.size() > (maxSealedBytes * 4 + 2) / 3 + 3) notOpened();
    const auto bytes = fromBase64URL(sealed);
    if (!bytes || bytes->size() < Platform::ChaChaPoly::tagBytes || bytes->size() > maxSealedBytes) notOpened();
    if (received == lastCounter) notOpened();
    auto plaintext = Platform::ChaChaPoly::open(receive.view(), nonce(received), *bytes, Platform::bytesOf(label));
    if (!plaintext) notOpened();
    // Reached only after authentication, so a forged text does not use up the number the genuine
    // message needs.
    ++received;
    return std::move(*plaintext);
}

} // namespace Pairing
