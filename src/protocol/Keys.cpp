/*
 * Derives the message keys and the matching code from the X25519 secret, the code and a hash of
 * the handshake. derive hashes the transcript once and calls output with a different label for
 * each result. A difference in any transcript field changes all three results, so both sides must
 * pass identical values.
 */
#include "protocol/Keys.hpp"

#include "platform/crypto/Hkdf.hpp"
#include "protocol/Codes.hpp"
#include "protocol/Constants.hpp"
#include "protocol/PairingError.hpp"

#include <algorithm>
#include <cstdio>

namespace Pairing {
namespace {

constexpr std::string_view transcriptLabel = "tarnwick-pair-3";
constexpr std::size_t sasBytes = 8;
constexpr std::size_t keyBytes = 32;

// The length prefix keeps field borders unambiguous: without it "ab", "c" and "a", "bc" would give
// the same bytes. The 15-byte transcript label is preceded by 00 00 00 0F.
void appendField(Platform::Bytes& out, std::string_view text)
{
    const auto length = static_cast<std::uint32_t>(text.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

Platform::Bytes transcript(Kind kind, Platform::ByteView commitment, Platform::ByteView responderKey,
                           Platform::ByteView initiatorKey)
{
    Platform::Bytes out;
    // Five 4-byte lengths, the 15-byte label, three 43-character texts and one byte for the kind
    // make 165.
    out.reserve(165);
    appendField(out, transcriptLabel);
    appendField(out, rawValue(kind));
    appendField(out, base64URL(commitment));
    appendField(out, base64URL(responderKey));
    appendField(out, base64URL(initiatorKey));
    return out;
}

std::string sasText(Platform::ByteView eightBytes)
{
    std::uint64_t n = 0;
    // The min keeps first() within bounds when fewer than eight bytes arrive.
    for (const std::uint8_t byte : eightBytes.first(std::min(sasBytes, eightBytes.size()))) n = (n << 8) | byte;
    char digits[8];
    // Zero padding keeps six digits, so the split below always finds two groups of three: n =
    // 1000010 leaves 10, written "000010" and returned as "000 010".
    std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(n % 1'000'000));
    return std::string(digits, 3) + ' ' + std::string(digits + 3, 3);
}

Platform::SecretBytes Keys::output(Platform::ByteView sharedSecret, Platform::ByteView code,
                                   const Platform::Digest256& transcriptHash, std::string_view label,
                                   std::size_t length)
{
    const auto labelBytes = Platform::bytesOf(label);
    return Platform::hkdfSHA256(sharedSecret, code, {labelBytes, transcriptHash}, length);
}

Keys Keys::derive(const Platform::X25519PrivateKey& own, const Platform::X25519PublicKey& other, Kind kind,
                  Platform::ByteView commitment, Platform::ByteView responderKey, Platform::ByteView initiatorKey,
                  Platform::ByteView code)
{
    const auto secret = own.sharedSecret(other);
    // Checked before any key is derived, so a failed agreement never yields a Keys value.
    if (!secret) throw PairingError(i18n(Messages::failed));
    const auto hash = Platform::sha256(transcript(kind, commitment, responderKey, initiatorKey));
    const auto sas = output(secret->view(), code, hash, "sas", sasBytes);
    // Each direction gets its own key, so both ciphers can start counting at 0 without sharing a
    // key and nonce pair.
    return Keys{
        .i2r = output(secret->view(), code, hash, "i2r", keyBytes),
        .r2i = output(secret->view(), code, hash, "r2i", keyBytes),
        .sas = sasText(sas.view()),
    };
}

} // namespace Pairing
