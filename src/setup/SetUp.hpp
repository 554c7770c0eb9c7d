#pragma once

#include "protocol/Request.hpp"
#include "protocol/Server.hpp"
#include "setup/PairConfig.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace PairKit {

using Log = std::function<void(const std::string& line)>;

// Where this computer's own files are; the defaults are the running user's.
struct LocalPaths {
    std::filesystem::path home;                         // authorized_keys goes to home/.ssh
    std::filesystem::path hostKeyDirectory = "/etc/ssh";
};
LocalPaths defaultLocalPaths();

// Records the device in `devices`, adds its key on every configured server and gathers host keys,
// logging each step. Returns one server record per entry that was not skipped, in order. Never throws;
// blocks while each ssh runs.
std::vector<Pairing::Server> setUp(const Pairing::Request& request, const PairConfig& config, const std::string& lan,
                                   bool interactive, const std::filesystem::path& devices, const Log& log);
std::vector<Pairing::Server> setUp(const Pairing::Request& request, const PairConfig& config, const std::string& lan,
                                   bool interactive, const std::filesystem::path& devices, const Log& log,
                                   const LocalPaths& paths);

// The account a remote entry is set up for: its user, else the account of its ssh destination.
std::optional<std::string> remoteAccount(const PairEntry& entry);

} // namespace PairKit
