#pragma once

#include "platform/crypto/SecretBytes.hpp"
#include "platform/text/Bytes.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

namespace Platform {

// The 32 raw bytes of an X25519 public key (RFC 7748); any 32 bytes are accepted as one.
struct X25519PublicKey {
    std::array<std::uint8_t, 32> raw{};

    friend bool operator==(const X25519PublicKey&, const X25519PublicKey&) = default;
};

// An X25519 private key. The private bytes stay inside the library's key object, which wipes them when
// the last copy of this value is released; copies share that immutable object.
class X25519PrivateKey {
public:
    // A fresh key from the system's secure generator.
    static X25519PrivateKey generate();
    // A key from known private bytes (known-answer tests); throws std::invalid_argument unless 32 bytes.
    static X25519PrivateKey fromPrivateBytes(ByteView privateBytes);

    const X25519PublicKey& publicKey() const { return publicKey_; }

    // The shared secret with a peer, or nothing if the agreement fails or gives all zero bytes (a peer
    // key of small order), which would make the secret predictable.
    std::optional<SecretBytes> sharedSecret(const X25519PublicKey& peer) const;

    // Keys are equal when they hold the same private key; the public key identifies it.
    friend bool operator==(const X25519PrivateKey& a, const X25519PrivateKey& b) { return a.publicKey_ == b.publicKey_; }

private:
    explicit X25519PrivateKey(EVP_PKEY* key);

    std::shared_ptr<const EVP_PKEY> key_;
    X25519PublicKey publicKey_;
};

} // namespace Platform
