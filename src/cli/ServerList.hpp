#pragma once

#include "setup/PairConfig.hpp"

#include <optional>
#include <string>

namespace Cli {

// The server list, or nothing after printing "Couldn't read {path}: {error}".
std::optional<PairConfig> readServerList();
// Saves the list; false after printing "Couldn't save the server list: {error}".
bool writeServerList(const PairConfig& config);

} // namespace Cli
