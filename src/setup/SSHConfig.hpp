#pragma once

#include "setup/PairConfig.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PairKit {

// A concrete host named on a Host line of the user's ssh configuration.
struct SSHHost {
    std::string alias;                   // as written on the Host line
    std::optional<std::string> hostName = std::nullopt; // the first HostName that applies
    std::optional<std::string> user = std::nullopt;     // the first User that applies

    const std::string& id() const { return alias; }
    friend bool operator==(const SSHHost&, const SSHHost&) = default;
};

// home/.ssh/config, the user's ssh configuration.
std::filesystem::path sshConfigURL();

// The hosts of sshConfigURL() in file order; empty when the file is missing or not UTF-8.
std::vector<SSHHost> sshConfigHosts();
std::vector<SSHHost> sshConfigHosts(const std::filesystem::path& file);

// Whether the list already has the host: an entry named after its alias, or reached through it (the alias
// as the last ssh argument).
bool isListed(const PairConfig& config, const SSHHost& host);

// Reads only Host, HostName and User; patterns, negations, Match and Include are passed over.
std::vector<SSHHost> parseSSHConfig(std::string_view text);

} // namespace PairKit
