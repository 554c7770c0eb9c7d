#pragma once

#include "setup/keys/ChangedHostKey.hpp"
#include "setup/list/PairConfig.hpp"
#include "setup/run/Prompting.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PairKit {

// What happened when a device's key line was sent to one server.
struct Outcome {
    bool installed = false;              // the script reported the line present in authorized_keys
    std::vector<std::string> hostKeys = {}; // the server's host-key fingerprints it printed
    bool needsTerminal = false;          // sudo needed, no terminal to ask in: nothing was attempted
    std::optional<std::string> reason = {}; // why a plain run failed, from ssh's standard error
    std::optional<ChangedHostKey> changedHostKey = {}; // ssh refused the server for a host key other than the known one
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

inline constexpr std::string_view installedMarker = "TARNWICK-KEY-INSTALLED";

// Adds `line` to the account's authorized_keys on the entry's server through `ssh`: directly as the
// login account, or (in the terminal only) through sudo into `user`'s home. Never throws.
Outcome installRemote(const PairEntry& entry, const std::string& user, const std::string& line,
                      const Prompting& prompting);

// Adds `line` to home/.ssh/authorized_keys unless it is there already, creating the directory (0700)
// and the file (0600) when missing. Throws PairingError "can't create {path}" when the file cannot be
// made, std::system_error for other failures.
void installLocal(const std::string& line);
void installLocal(const std::string& line, const std::filesystem::path& home);

// The last non-empty line of ssh's standard error, the changed-key or the untrusted-server reason when ssh
// refused the host key, or the unanswered-password reason when the askpass program said so; nothing when there is no line.
std::optional<std::string> failureReason(std::string_view error);

// The server's name as it may appear in a sudo prompt: letters, digits, spaces and hyphens only.
std::string promptName(std::string_view name);

// The shell texts run on servers (under sh, see posixShellCommand); the tag and user must already be validated.
std::string plainInstallScript();
std::string sudoInstallCommand(const std::string& user, const std::string& line, const std::string& serverName);
// `script` run as root through sudo, whose password prompt names the server (a promptName).
std::string sudoCommand(const std::string& serverName, std::string_view script);

} // namespace PairKit
