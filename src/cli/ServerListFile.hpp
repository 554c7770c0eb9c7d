#pragma once

#include "setup/PairConfig.hpp"

#include <optional>
#include <string>

namespace Cli {

// The server list, or nothing after printing "Couldn't read {path}: {error}".
std::optional<PairConfig> readServerList();
// The same for a command that changes the list; a failure also says that the file was left as it is.
std::optional<PairConfig> readServerListToEdit();
// Saves the list; false after printing "Couldn't save the server list: {error}".
bool writeServerList(const PairConfig& config);

} // namespace Cli
