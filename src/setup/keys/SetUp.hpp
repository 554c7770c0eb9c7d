#pragma once

#include "protocol/Request.hpp"
#include "protocol/Server.hpp"
#include "setup/list/PairConfig.hpp"
#include "setup/run/SideBySide.hpp"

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

// What a setup made of the list: the phone's records, and where the device's key went.
struct SetUpResult {
    // One record per entry the phone can take (the others are skipped), in list order.
    std::vector<Pairing::Server> servers;
    // One per entry of the list, in order: whether the device's key is on that server now.
    std::vector<bool> keyAdded;
    friend bool operator==(const SetUpResult&, const SetUpResult&) = default;
};

// Records the device in `devices`, adds its key on every configured server and gathers host keys,
// logging each step. Never throws; blocks while the ssh runs go on. A non-interactive run works on up to `jobs` servers at once, with the
// log and the result exactly as one server after the other gives them; `log` may then be called from
// other threads, never from two at once. A run in the terminal (ssh and sudo may prompt there) takes one
// server after the other on the calling thread.
SetUpResult setUp(const Pairing::Request& request, const PairConfig& config, const std::string& lan,
                  const Prompting& prompting, const std::filesystem::path& devices, const Log& log);
SetUpResult setUp(const Pairing::Request& request, const PairConfig& config, const std::string& lan,
                  const Prompting& prompting, const std::filesystem::path& devices, const Log& log,
                  const LocalPaths& paths, std::size_t jobs = maxServersAtOnce);

} // namespace PairKit
