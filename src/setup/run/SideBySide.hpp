#pragma once

#include "setup/list/PairConfig.hpp"
#include "setup/run/Prompting.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace PairKit {

// Servers worked on at once when no one may be asked anything: the bound tools that reach many hosts
// commonly use, and few enough that a dozen ssh logins never crowd a small machine.
inline constexpr std::size_t maxServersAtOnce = 8;

using Log = std::function<void(const std::string& line)>;

// One job of a side-by-side run: its index and the log it writes to.
using Job = std::function<void(std::size_t index, const Log& log)>;

// Runs jobs 0 to keys.size()-1, at most `limit` at a time (the calling thread is one of the workers;
// a limit of 1 runs them all on it, one after the other). Jobs with the same non-empty key never run
// at once: they work on the same thing and go in list order. Each job's lines reach `log` in job order,
// exactly as a one-at-a-time run gives them: the lines of a job whose predecessors have all finished
// pass at once, the others are held until then. `log` is never called by two threads at once. Returns
// when every job has ended; the first exception a job threw is then rethrown.
void runSideBySide(const std::vector<std::string>& keys, std::size_t limit, const Log& log, const Job& job);

// The key of each entry for runSideBySide: entries that would edit the same authorized_keys file the
// same way share one (this computer's own entries; remote entries with the same ssh arguments), since
// two edits of one file at once can add a line twice or lose lines.
std::vector<std::string> sameFileKeys(const PairConfig& config);

// Runs `job` for each entry of the list: one after the other when the terminal may ask something,
// otherwise up to `jobs` at once, never two on the same authorized_keys file.
void forEachServer(const PairConfig& config, const Prompting& prompting, std::size_t jobs, const Log& log, const Job& job);

} // namespace PairKit
