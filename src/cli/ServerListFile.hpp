#pragma once

#include "setup/edits/ServerListEdit.hpp"
#include "setup/list/PairConfig.hpp"

#include <optional>

namespace Cli {

// The server list, or nothing after printing "Couldn't read {path}: {error}".
std::optional<PairConfig> readServerList();
// Applies the edit to the list file as it is now; nothing after printing why it wasn't made (a list
// that couldn't be read also says that the file was left as it is). The list as written otherwise.
std::optional<PairConfig> editServerList(const PairKit::ListEdit& edit);

} // namespace Cli
