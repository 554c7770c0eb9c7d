#pragma once

// The phone key that tests and benchmarks hand over when no real key pair is needed: a real P-256
// public key, so that everything which parses or fingerprints it accepts it.

#include <string>
#include <string_view>

namespace TestSupport::SampleKey {

inline constexpr std::string_view blob =
    "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBIChFHtTD6yfmJ6Pq+cv4sIZxwvcP3qmRbqDpkJjwxJ7LBH2T0PV7YZ7"
    "psNBHWTum0xNcnlUDSIZvEu6Ou58DxI=";
// As OpenSSH prints it.
inline constexpr std::string_view fingerprint = "SHA256:388zmsc50qGrR4N31PWNztfLa/LxSutJl2pNLVOzekE";

// "ecdsa-sha2-nistp256 <blob>" and `tag` as its comment, when there is one.
inline std::string keyLine(std::string_view tag)
{
    std::string line = "ecdsa-sha2-nistp256 " + std::string(blob);
    if (!tag.empty()) line += " " + std::string(tag);
    return line;
}

} // namespace TestSupport::SampleKey
