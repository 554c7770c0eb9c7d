#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Pairing {

// True only for "ecdsa-sha2-nistp256 <blob> <tag>" with single spaces, a tag of 1 to 64 characters from
// [A-Za-z0-9._@-], and a blob of exactly the three wire strings "ecdsa-sha2-nistp256", "nistp256" and an
// uncompressed P-256 point on the curve.
bool validPublicKey(std::string_view line);

// A device's tag: its key's comment, as tagPattern has it.
bool isDeviceTag(const std::string& tag);

// A key Tarnwick adds to servers: a valid key line (above) whose comment is a device's tag.
bool acceptableDeviceKey(std::string_view line);

// "SHA256:" and the unpadded base64 of the SHA-256 of the key blob (the second field), as OpenSSH
// prints it; nothing when there is no second field or it is not base64.
std::optional<std::string> fingerprint(std::string_view line);

} // namespace Pairing
