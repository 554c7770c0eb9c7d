#pragma once

#include <cstdint>

namespace PairKit {

// How long the check below waits for an answer in all: short enough to run before a setup or while the
// window is open, long enough for a server on the same computer.
inline constexpr double localSshSeconds = 0.3;

// Whether an SSH server answers on this computer at `port`: its loopback address accepts the connection
// and greets with "SSH-2.0-" within `seconds`. Blocks for at most that long.
bool localSshServerAnswers(std::int64_t port, double seconds = localSshSeconds);

} // namespace PairKit
