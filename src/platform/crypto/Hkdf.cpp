/*
 * Derives key bytes by giving OpenSSL's HKDF one parameter array and letting it write straight
 * into a SecretBytes. The array holds pointers into the caller's buffers, not copies, so those
 * must stay alive until the derive call returns. A failed step throws through OpenSSL::fail.
 */
#include "platform/crypto/Hkdf.hpp"

#include "platform/crypto/OpenSSLHandles.hpp"

#include <openssl/core_names.h>

#include <vector>

namespace Platform {
namespace {

// OSSL_PARAM takes non-const pointers even for values it only reads.
void* readOnly(ByteView bytes)
{
    static std::uint8_t empty = 0;
    // An empty view may carry a null pointer, so a static byte stands in; the size passed beside
    // it stays 0.
    return bytes.empty() ? &empty : const_cast<std::uint8_t*>(bytes.data());
}

} // namespace

SecretBytes hkdfSHA256(ByteView inputKey, ByteView salt, std::initializer_list<ByteView> info, std::size_t length)
{
    const OpenSSL::KdfContext context(EVP_KDF_CTX_new(const_cast<EVP_KDF*>(OpenSSL::hkdf())));
    if (!context) OpenSSL::fail("HKDF context");
    char digestName[] = "SHA256";
    // The HKDF provider accepts "info" several times and concatenates the pieces.
    std::vector<OSSL_PARAM> params;
    // Digest, key, salt and end marker are the 4 extra entries: two info parts make 6.
    params.reserve(info.size() + 4);
    params.push_back(OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0));
    params.push_back(OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, readOnly(inputKey), inputKey.size()));
    params.push_back(OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, readOnly(salt), salt.size()));
    for (const ByteView part : info)
        params.push_back(OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, readOnly(part), part.size()));
    params.push_back(OSSL_PARAM_construct_end());

    SecretBytes out(length);
    if (EVP_KDF_derive(context.get(), out.data(), out.size(), params.data()) != 1) OpenSSL::fail("HKDF derive");
    return out;
}

} // namespace Platform
