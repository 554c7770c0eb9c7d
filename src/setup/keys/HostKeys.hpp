#pragma once

#include "setup/run/SshPrograms.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace PairKit {

// The marker after which the install script prints the server's host public keys.
inline constexpr std::string_view hostKeysMarker = "---TARNWICK-HOSTKEYS---";

// Fingerprints ("SHA256:…") of this computer's host public keys (ssh_host_*_key.pub), in file-name
// order; unreadable files and non-keys are skipped.
std::vector<std::string> localHostKeys(const std::filesystem::path& directory = "/etc/ssh");

// Fingerprints of the key lines ("ssh-…", "ecdsa-…") printed after the host-key marker, in order.
std::vector<std::string> hostKeysInOutput(std::string_view output);

// Fingerprints that this computer's known-hosts files hold for the server, as `ssh-keygen -F` finds
// them: "host" for port 22, "[host]:port" otherwise.
std::vector<std::string> knownHostKeys(const std::string& host, std::int64_t port);
std::vector<std::string> knownHostKeys(const std::string& host, std::int64_t port, const std::string& sshKeygen);
// The same for a name as known-hosts files write it, in `file` (the user's own known_hosts when empty).
std::vector<std::string> knownHostKeysIn(const std::string& target, const std::filesystem::path& file,
                                         const std::string& sshKeygen = sshKeygenPath);

// The name known-hosts files give a server: "host" for port 22, "[host]:port" otherwise.
std::string knownHostsName(const std::string& host, std::int64_t port);

} // namespace PairKit
