#pragma once

// The cryptographic primitives of the pairing protocol, on OpenSSL 3.
#include "platform/ChaChaPoly.hpp"
#include "platform/Hkdf.hpp"
#include "platform/Hmac.hpp"
#include "platform/P256.hpp"
#include "platform/SecretBytes.hpp"
#include "platform/Sha256.hpp"
#include "platform/X25519.hpp"
