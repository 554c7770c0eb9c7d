#pragma once

#include "platform/text/Bytes.hpp"

namespace Platform {

// True for a NIST P-256 public key in uncompressed X9.63 form (0x04, X, Y; 65 bytes) whose point lies
// on the curve and is not the point at infinity.
bool isValidP256Point(ByteView point);

} // namespace Platform
