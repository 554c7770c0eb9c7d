/*
 * Fills a buffer from OpenSSL's generator, in chunks because RAND_bytes takes an int count.
 */
#include "platform/crypto/Random.hpp"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace Platform {

Bytes randomBytes(std::size_t count)
{
    Bytes out(count);
    std::size_t done = 0;
    while (done < count) {
        // 3000000000 bytes go as 2147483647 and then 852516353.
        const auto chunk = static_cast<int>(std::min<std::size_t>(count - done, INT_MAX));
        if (RAND_bytes(out.data() + done, chunk) != 1) throw std::runtime_error("secure random generator failed");
        done += static_cast<std::size_t>(chunk);
    }
    return out;
}

} // namespace Platform
