#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace PairKit {

// Drops the lines of {home}/.ssh/authorized_keys that end in " {tag}". The file is replaced atomically,
// keeping its permissions (and owner, as root), so a failed write leaves every other key in place.
// Returns what failed, naming the file; nothing when the lines are gone or there is no file.
std::optional<std::string> revokeLocally(const std::string& tag, const std::filesystem::path& home);

} // namespace PairKit
