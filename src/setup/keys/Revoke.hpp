#pragma once

#include "setup/keys/SetUp.hpp"
#include "setup/list/PairConfig.hpp"

#include <filesystem>
#include <string>

namespace PairKit {

// Shell text that removes, in place, every line of "$f" containing a space and the tag.
std::string removeFilter(const std::string& tag);

// Takes the device's key off every configured server, logging one line or more per server, and
// forgets the device when no server failed. False (and nothing done) when the tag is not a device tag.
// Works on servers side by side as setUp does: up to `jobs` at once unless in the terminal, lines in order.
bool revoke(const std::string& tag, const PairConfig& config, const Prompting& prompting, const Log& log);
bool revoke(const std::string& tag, const PairConfig& config, const Prompting& prompting, const Log& log,
            const std::filesystem::path& devices, const LocalPaths& paths, std::size_t jobs = maxServersAtOnce);

} // namespace PairKit
