#pragma once

#include "platform/text/Bytes.hpp"

#include <cstddef>

namespace Platform {

// Bytes from the operating system's cryptographically secure generator (through OpenSSL's DRBG).
// Throws std::runtime_error if the generator fails, which never yields predictable bytes.
Bytes randomBytes(std::size_t count);

} // namespace Platform
