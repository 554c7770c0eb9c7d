#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace PairKit {

// The tags of the paired devices (the names of the ".pub" files in devicesURL()), most recently
// paired first; empty when the directory cannot be listed.
std::vector<std::string> pairedDevices();
std::vector<std::string> pairedDevices(const std::filesystem::path& directory);

} // namespace PairKit
