/*
 * Encrypts and authenticates one whole message per call through OpenSSL's EVP interface. Both
 * directions follow the order the cipher needs: key and nonce, then associated data, then the
 * message, then the tag. seal appends the tag to the ciphertext, and open splits it off again and
 * returns the plaintext only if it matches. Failed authentication is an ordinary empty result,
 * while library failures go to OpenSSL::fail. Each call has its own context, so no state is
 * shared.
 */
#include "platform/crypto/ChaChaPoly.hpp"

#include "platform/crypto/OpenSSLHandles.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace Platform::ChaChaPoly {
namespace {

// OpenSSL's update calls take int lengths.
int intLength(std::size_t size)
{
    // A larger size would not fit the cast below and could turn negative.
    if (size > INT_MAX) throw std::invalid_argument("ChaCha20-Poly1305: input too long");
    return static_cast<int>(size);
}

OpenSSL::CipherContext start(ByteView key, const Nonce& nonce, bool encrypt)
{
    // OpenSSL gets only a pointer and reads 32 bytes from it, so a shorter key would be read past
    // its end.
    if (key.size() != keyBytes) throw std::invalid_argument("ChaCha20-Poly1305: key must be 32 bytes");
    OpenSSL::CipherContext context(EVP_CIPHER_CTX_new());
    // The default nonce length of this cipher is 12 bytes, so no length parameter is needed.
    if (!context
        || EVP_CipherInit_ex2(context.get(), OpenSSL::chacha20Poly1305(), key.data(), nonce.data(), encrypt ? 1 : 0,
                              nullptr) != 1)
        OpenSSL::fail("ChaCha20-Poly1305 init");
    return context;
}

void addAssociatedData(EVP_CIPHER_CTX* context, ByteView associatedData)
{
    int ignored = 0;
    // The null output pointer marks these bytes as authenticated but not encrypted. Empty data is
    // skipped, which gives the same tag.
    if (!associatedData.empty()
        && EVP_CipherUpdate(context, nullptr, &ignored, associatedData.data(), intLength(associatedData.size())) != 1)
        OpenSSL::fail("ChaCha20-Poly1305 associated data");
}

} // namespace

// The caller must never use a nonce twice with the same key: that would reveal how the two
// plaintexts differ and allow forged tags.
Bytes seal(ByteView key, const Nonce& nonce, ByteView plaintext, ByteView associatedData)
{
    const auto context = start(key, nonce, true);
    addAssociatedData(context.get(), associatedData);
    // Five bytes of plaintext give 21: ciphertext in 0 to 4, tag in 5 to 20.
    Bytes sealed(plaintext.size() + tagBytes);
    int written = 0, finalWritten = 0;
    if (!plaintext.empty()
        && EVP_EncryptUpdate(context.get(), sealed.data(), &written, plaintext.data(), intLength(plaintext.size())) != 1)
        OpenSSL::fail("ChaCha20-Poly1305 encrypt");
    // This is a stream cipher without padding, so the ciphertext must be exactly as long as the
    // plaintext. The tag exists only after this call.
    if (EVP_EncryptFinal_ex(context.get(), sealed.data() + written, &finalWritten) != 1
        || static_cast<std::size_t>(written + finalWritten) != plaintext.size())
        OpenSSL::fail("ChaCha20-Poly1305 final");
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, tagBytes, sealed.data() + plaintext.size()) != 1)
        OpenSSL::fail("ChaCha20-Poly1305 tag");
    return sealed;
}

std::optional<Bytes> open(ByteView key, const Nonce& nonce, ByteView sealed, ByteView associatedData)
{
    // Checked first, since the subtraction below would wrap around for fewer than 16 bytes.
    if (sealed.size() < tagBytes) return std::nullopt;
    const ByteView ciphertext = sealed.first(sealed.size() - tagBytes);
    // A copy, because the control call that sets the tag takes a pointer to non-const data.
    std::array<std::uint8_t, tagBytes> tag{};
    std::copy(sealed.end() - tagBytes, sealed.end(), tag.begin());

    const auto context = start(key, nonce, false);
    addAssociatedData(context.get(), associatedData);
    Bytes plaintext(ciphertext.size());
    int written = 0, finalWritten = 0;
    if (!ciphertext.empty()
        && EVP_DecryptUpdate(context.get(), plaintext.data(), &written, ciphertext.data(), intLength(ciphertext.size()))
               != 1)
        OpenSSL::fail("ChaCha20-Poly1305 decrypt");
    // The expected tag has to be set before the final call, which does the comparison.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, tagBytes, tag.data()) != 1)
        OpenSSL::fail("ChaCha20-Poly1305 set tag");
    if (EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &finalWritten) != 1) {
        // Unauthenticated bytes never leave this function.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        // A wrong tag is an expected outcome, so no error may stay in this thread's queue to be
        // taken for a later call's.
        ERR_clear_error();
        return std::nullopt;
    }
    return plaintext;
}

} // namespace Platform::ChaChaPoly
