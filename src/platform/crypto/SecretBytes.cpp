/*
 * Wipes the old bytes before their storage is released, on destruction and on assignment alike.
 */
#include "platform/crypto/SecretBytes.hpp"

#include <openssl/crypto.h>

#include <utility>

namespace Platform {

SecretBytes& SecretBytes::operator=(const SecretBytes& other)
{
    if (this != &other) {
        // Copying first means a failed allocation leaves the old value untouched.
        SecretBytes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        // The vector's move assignment would drop the old buffer without clearing it.
        wipe();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

SecretBytes::~SecretBytes() { wipe(); }

void SecretBytes::wipe() noexcept
{
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

bool operator==(const SecretBytes& a, const SecretBytes& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.bytes_.data(), b.bytes_.data(), a.size()) == 0;
}

} // namespace Platform
