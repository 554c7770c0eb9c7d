/*
 * Decides whether received bytes are a usable P-256 public key. The exported function filters on
 * length and prefix, then the helper builds an OpenSSL key from the bytes and runs the library's
 * public key check on it. Failures come back as false, not as exceptions.
 */
#include "platform/crypto/P256.hpp"

#include "platform/crypto/OpenSSLHandles.hpp"

#include <openssl/core_names.h>
#include <openssl/err.h>

namespace Platform {
namespace {

bool check(ByteView point)
{
    const OpenSSL::ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1
        || OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1)
        return false;
    const OpenSSL::Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    const OpenSSL::PKeyContext fromData(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    // Stays null unless the import succeeds; from then on the handle below owns it.
    EVP_PKEY* raw = nullptr;
    if (!params || !fromData || EVP_PKEY_fromdata_init(fromData.get()) != 1
        || EVP_PKEY_fromdata(fromData.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return false;
    const OpenSSL::PKey key(raw);
    const OpenSSL::PKeyContext checker(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    return checker && EVP_PKEY_public_check(checker.get()) == 1;
}

} // namespace

bool isValidP256Point(ByteView point)
{
    // Only the uncompressed form is a key here; OpenSSL would also take compressed and hybrid encodings.
    if (point.size() != 65 || point[0] != 0x04) return false;
    const bool valid = check(point);
    // The helper returns early from several places without touching the error queue, so clearing
    // it here covers them all.
    ERR_clear_error();
    return valid;
}

} // namespace Platform
