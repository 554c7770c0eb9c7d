/*
 * Creates X25519 keys and agrees on shared secrets with them. Both factories hand a raw OpenSSL
 * key to the private constructor, which takes ownership and caches the public half. Trouble making
 * a key throws, while a failed agreement returns nothing, since the peer's bytes can cause it.
 */
#include "platform/crypto/X25519.hpp"

#include "platform/crypto/OpenSSLHandles.hpp"

#include <openssl/err.h>

#include <stdexcept>

namespace Platform {

X25519PrivateKey X25519PrivateKey::generate()
{
    const OpenSSL::PKeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
        OpenSSL::fail("X25519 key generation");
    return X25519PrivateKey(key);
}

X25519PrivateKey X25519PrivateKey::fromPrivateBytes(ByteView privateBytes)
{
    if (privateBytes.size() != 32) throw std::invalid_argument("X25519 private key must be 32 bytes");
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateBytes.data(), privateBytes.size());
    if (!key) OpenSSL::fail("X25519 private key");
    return X25519PrivateKey(key);
}

X25519PrivateKey::X25519PrivateKey(EVP_PKEY* key)
{
    // Owned at once, so the key is freed if reading the public half throws.
    OpenSSL::PKey owned(key);
    std::size_t length = publicKey_.raw.size();
    if (EVP_PKEY_get_raw_public_key(owned.get(), publicKey_.raw.data(), &length) != 1 || length != publicKey_.raw.size())
        OpenSSL::fail("X25519 public key");
    // If allocating the shared state throws, shared_ptr itself runs the deleter, so releasing
    // first leaks nothing.
    key_ = std::shared_ptr<const EVP_PKEY>(owned.release(), [](const EVP_PKEY* k) { EVP_PKEY_free(const_cast<EVP_PKEY*>(k)); });
}

std::optional<SecretBytes> X25519PrivateKey::sharedSecret(const X25519PublicKey& peer) const
{
    const OpenSSL::PKey peerKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.raw.data(), peer.raw.size()));
    const OpenSSL::PKeyContext context(EVP_PKEY_CTX_new(const_cast<EVP_PKEY*>(key_.get()), nullptr));
    SecretBytes secret(32);
    // Goes in as the buffer's capacity and comes out as the number of bytes written.
    std::size_t length = secret.size();
    const bool agreed = peerKey && context && EVP_PKEY_derive_init(context.get()) == 1
        && EVP_PKEY_derive_set_peer(context.get(), peerKey.get()) == 1
        && EVP_PKEY_derive(context.get(), secret.data(), &length) == 1 && length == secret.size();
    std::uint8_t anyBit = 0;
    // The OR over all 32 bytes is 0 only if every byte is 0.
    for (const std::uint8_t byte : secret.view()) anyBit |= byte;   // no early exit on secret bytes
    if (!agreed || anyBit == 0) {
        // This failure is an ordinary result, so its errors must not linger in the thread's queue.
        ERR_clear_error();
        return std::nullopt;
    }
    return secret;
}

} // namespace Platform
