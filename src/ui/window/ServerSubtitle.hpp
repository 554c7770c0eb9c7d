#pragma once

#include "setup/PairConfig.hpp"

#include <string>

// The second line of a server row: how the server is reached ("This computer · alice",
// "root · via web1 · needs a terminal (sudo)", "via ?"). `loginName` is the account running the app.
std::string serverSubtitle(const PairEntry& entry, const std::string& loginName);
