/*
 * Provides the hashes that bind the initiator to its key and to the code, and reads public keys
 * from text. The commitment feeds helloMAC, and verifyHelloMAC checks the result over the same
 * label and order.
 */
#include "protocol/KeyAgreement.hpp"

#include "platform/crypto/Hmac.hpp"
#include "protocol/Codes.hpp"
#include "protocol/Constants.hpp"
#include "protocol/PairingError.hpp"

#include <algorithm>

namespace Pairing {

Platform::Digest256 commitment(Platform::ByteView initiatorPublicKey)
{
    // The label keeps this hash apart from other SHA-256 uses of the same key bytes.
    const auto label = Platform::bytesOf(Labels::commitment);
    return Platform::sha256({label, initiatorPublicKey});
}

Platform::Digest256 helloMAC(Platform::ByteView commitment, Platform::ByteView code)
{
    const auto label = Platform::bytesOf(Labels::hello);
    // The code is the HMAC key, not part of the message; swapping the two would change the proof.
    return Platform::hmacSHA256(code, {label, commitment});
}

bool verifyHelloMAC(Platform::ByteView commitment, Platform::ByteView code, Platform::ByteView proof)
{
    const auto label = Platform::bytesOf(Labels::hello);
    return Platform::verifyHMACSHA256(code, {label, commitment}, proof);
}

Platform::X25519PublicKey agreementKey(std::string_view text)
{
    const auto bytes = fromBase64URL(text);
    Platform::X25519PublicKey key;
    // The exact size must be checked before the copy, which would otherwise overrun the fixed
    // array or leave part of it unfilled.
    if (!bytes || bytes->size() != key.raw.size()) throw PairingError(i18n(Messages::malformed));
    std::copy(bytes->begin(), bytes->end(), key.raw.begin());
    return key;
}

} // namespace Pairing
