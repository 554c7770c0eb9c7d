/*
 * Computes and checks HMAC-SHA256 over a message given in parts, feeding each part to one MAC
 * context. Verification recomputes the MAC through the same function, so both sides agree on key
 * and part handling. OpenSSL failures throw, so a false result means only a mismatch.
 */
#include "platform/crypto/Hmac.hpp"

#include "platform/crypto/OpenSSLHandles.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>

namespace Platform {

Digest256 hmacSHA256(ByteView key, std::initializer_list<ByteView> message)
{
    const OpenSSL::MacContext context(EVP_MAC_CTX_new(const_cast<EVP_MAC*>(OpenSSL::hmac())));
    if (!context) OpenSSL::fail("HMAC context");
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end(),
    };
    // OpenSSL refuses a null key pointer even when the length is 0.
    static constexpr std::uint8_t emptyKey = 0;
    const std::uint8_t* keyData = key.empty() ? &emptyKey : key.data();
    if (EVP_MAC_init(context.get(), keyData, key.size(), params) != 1) OpenSSL::fail("HMAC init");
    // Boundaries between parts leave no trace in the MAC: "ab", "c" gives the same result as "a",
    // "bc".
    for (const ByteView part : message)
        if (EVP_MAC_update(context.get(), part.data(), part.size()) != 1) OpenSSL::fail("HMAC update");
    Digest256 mac{};
    std::size_t length = 0;
    if (EVP_MAC_final(context.get(), mac.data(), &length, mac.size()) != 1 || length != mac.size())
        OpenSSL::fail("HMAC final");
    return mac;
}

bool verifyHMACSHA256(ByteView key, std::initializer_list<ByteView> message, ByteView mac)
{
    const Digest256 expected = hmacSHA256(key, message);
    // The length test comes first because the comparison reads 32 bytes from both buffers.
    return mac.size() == expected.size() && CRYPTO_memcmp(expected.data(), mac.data(), expected.size()) == 0;
}

} // namespace Platform
