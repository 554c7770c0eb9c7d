#pragma once

#include "protocol/Request.hpp"
#include "protocol/Server.hpp"
#include "setup/PairConfig.hpp"
#include "setup/SideBySide.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace PairKit {

// Where this computer's own files are; the defaults are the running user's.
struct LocalPaths {
    std::filesystem::path home;                         // authorized_keys goes to home/.ssh
    std::filesystem::path hostKeyDirectory = "/etc/ssh";
};
LocalPaths defaultLocalPaths();

// Records the device in `devices`, adds its key on every configured server and gathers host keys,
// logging each step. Returns one server record per entry that was not skipped, in order. Never throws;
// blocks while the ssh runs go on. A non-interactive run works on up to `jobs` servers at once, with the
// log and the result exactly as one server after the other gives them; `log` may then be called from
// other threads, never from two at once. A run in the terminal (ssh and sudo may prompt there) takes one
// server after the other on the calling thread.
std::vector<Pairing::Server> setUp(const Pairing::Request& request, const PairConfig& config, const std::string& lan,
                                   const Prompting& prompting, const std::filesystem::path& devices, const Log& log);
std::vector<Pairing::Server> setUp(const Pairing::Request& request, const PairConfig& config, const std::string& lan,
                                   const Prompting& prompting, const std::filesystem::path& devices, const Log& log,
                                   const LocalPaths& paths, std::size_t jobs = maxServersAtOnce);

} // namespace PairKit
