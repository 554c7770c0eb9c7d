#pragma once

#include "platform/files/FileLock.hpp"
#include "setup/list/PairConfig.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace PairKit {

// Locations, each worked out on first use and then kept for the life of the process.
const std::filesystem::path& home();       // the home directory of the user running the process
const std::filesystem::path& configURL();  // $TARNWICK_PAIR_CONFIG when set, else home/.config/tarnwick/pair.json
const std::filesystem::path& devicesURL(); // "devices" beside the server list file

struct LoadedConfig {
    PairConfig config;
    bool created = false; // there was no file, so a first one was written
};

// Reads the server list file. When there is none, writes and returns a first list holding this
// computer as its one entry (under the list's lock, so it never replaces a list another program has
// just written). Throws std::system_error when the file cannot be read or written, and ConfigError
// when its content cannot be used; an existing file is never changed.
LoadedConfig loadConfig();
LoadedConfig loadConfig(const std::filesystem::path& file);

// The list the file holds, or nothing when there is no file. Throws as loadConfig does; writes nothing.
std::optional<PairConfig> readConfig(const std::filesystem::path& file);

// The list a computer starts with: this computer as its one entry.
PairConfig firstConfig();
// "This computer": the name of that entry when the platform names no computer, and a local entry's subtitle.
std::string thisComputerTitle();

// Holds the exclusive lock that every change of the list takes, on the file "{name}.lock" beside it
// (the file itself can't carry it: an atomic replace gives it a new inode). Creates the list's
// directory when missing. Throws std::system_error.
Platform::FileLock lockServerList(const std::filesystem::path& file);
std::filesystem::path lockFileOf(const std::filesystem::path& file);

// "Couldn't read {file}: {reason}", for a failed loadConfig.
std::string unreadableConfig(const std::filesystem::path& file, const std::exception& error);

// Said when an edit is not saved because the last read of the file failed: writing would replace
// servers the file may still hold. Names the file and what to do about it.
std::string keptUnreadable(const std::filesystem::path& file);

// "Couldn't save the server list: {error}", for a failed save.
std::string notSaved(const std::exception& error);

// Replaces the server list file atomically, creating its directory when missing. Throws
// std::system_error or ConfigError; the old file then keeps its content.
void saveConfig(const PairConfig& config);
void saveConfig(const PairConfig& config, const std::filesystem::path& file);

// Account names that may be used, matched against the whole name.
inline constexpr std::string_view validAccount = "^[a-z_][a-z0-9_-]{0,31}$";
bool isValidAccount(std::string_view name);

} // namespace PairKit
