#pragma once

#include "setup/list/PairConfig.hpp"

#include <optional>
#include <string>

// The second line of a server row: the entry's account (nothing while it isn't known) and how the server
// is reached ("This computer · alice", "root · via web1 · needs a terminal (sudo)", "via ?").
std::string serverSubtitle(const PairEntry& entry, const std::optional<std::string>& account);
