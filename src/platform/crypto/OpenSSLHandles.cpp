/*
 * Fetches each algorithm on first use and lends out a raw pointer that the function's static
 * handle keeps owning, so callers must not free it. The language makes that first initialisation
 * thread-safe. If a fetch throws, the static stays uninitialised and the next call tries again.
 */
#include "platform/crypto/OpenSSLHandles.hpp"

#include <openssl/err.h>

#include <stdexcept>
#include <string>

namespace Platform::OpenSSL {
namespace {

template <typename Handle>
Handle fetched(Handle handle, const char* name)
{
    if (!handle) fail(name);
    return handle;
}

} // namespace

const EVP_MD* sha256()
{
    static const Digest digest = fetched(Digest(EVP_MD_fetch(nullptr, "SHA256", nullptr)), "fetch SHA256");
    return digest.get();
}

const EVP_MAC* hmac()
{
    static const Mac mac = fetched(Mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr)), "fetch HMAC");
    return mac.get();
}

const EVP_KDF* hkdf()
{
    static const Kdf kdf = fetched(Kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr)), "fetch HKDF");
    return kdf.get();
}

const EVP_CIPHER* chacha20Poly1305()
{
    static const Cipher cipher =
        fetched(Cipher(EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr)), "fetch ChaCha20-Poly1305");
    return cipher.get();
}

void fail(const char* what)
{
    // The error queue belongs to the thread; entries left here could be mistaken for a later
    // call's failure.
    ERR_clear_error();
    throw std::runtime_error(std::string("OpenSSL: ") + what + " failed");
}

} // namespace Platform::OpenSSL
