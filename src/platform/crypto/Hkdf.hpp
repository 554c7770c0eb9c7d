#pragma once

#include "platform/crypto/SecretBytes.hpp"
#include "platform/text/Bytes.hpp"

#include <cstddef>
#include <initializer_list>

namespace Platform {

// HKDF-SHA256 (RFC 5869), extract then expand; `info` is the parts' concatenation. At most 8160 bytes.
SecretBytes hkdfSHA256(ByteView inputKey, ByteView salt, std::initializer_list<ByteView> info, std::size_t length);

} // namespace Platform
