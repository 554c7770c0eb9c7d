/*
 * Hashes one or more parts through a single digest context, throwing if any OpenSSL step fails.
 */
#include "platform/crypto/Sha256.hpp"

#include "platform/crypto/OpenSSLHandles.hpp"

namespace Platform {

// The braces select the overload for parts; without them this function would call itself forever.
Digest256 sha256(ByteView data) { return sha256({data}); }

Digest256 sha256(std::initializer_list<ByteView> parts)
{
    const OpenSSL::DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex2(context.get(), OpenSSL::sha256(), nullptr) != 1) OpenSSL::fail("SHA-256 init");
    for (const ByteView part : parts)
        if (EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1) OpenSSL::fail("SHA-256 update");
    Digest256 digest{};
    unsigned int length = 0;
    // OpenSSL reports the length it wrote, which must be the full 32 bytes.
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size())
        OpenSSL::fail("SHA-256 final");
    return digest;
}

} // namespace Platform
