#pragma once

// The cryptographic primitives of the pairing protocol, on OpenSSL 3.
#include "platform/crypto/ChaChaPoly.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/Hmac.hpp"
#include "platform/crypto/P256.hpp"
#include "platform/crypto/SecretBytes.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/crypto/X25519.hpp"
