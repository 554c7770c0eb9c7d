#pragma once

#include "cli/Arguments.hpp"

#include <string>
#include <vector>

namespace Cli {

// Each command returns the process's exit status: 0 success, 1 failure (message on standard error),
// 2 usage error.
int pairCommand(const std::vector<std::string>& words);
int scanCommand(const std::vector<std::string>& words);
int revokeCommand(const std::vector<std::string>& words);
int devicesCommand(const std::vector<std::string>& words);
int serversCommand(const std::vector<std::string>& words);
int addCommand(const std::vector<std::string>& words);
int removeCommand(const std::vector<std::string>& words);

// Prints a failure sentence on standard error and gives status 1.
int fail(const std::string& message);

} // namespace Cli
