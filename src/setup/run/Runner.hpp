#pragma once

#include "platform/process/ChildProcess.hpp"
#include "platform/text/Bytes.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PairKit {

// Everything one output stream of one child has printed so far, in arrival order. The reading side
// appends while the caller may take the text; the lock keeps both in order.
class Captured {
public:
    void append(Platform::ByteView chunk);
    // The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
    std::string text() const;

private:
    mutable std::mutex lock;
    Platform::Bytes data;
};

struct RunResult {
    std::int32_t status = 0; // exit code, or the number of the ending signal; -1 when it could not start
    std::string output;      // standard output as printed
    std::string error;       // standard error as printed; empty in interactive mode
    friend bool operator==(const RunResult&, const RunResult&) = default;
};

// Runs the program at `path` (no shell, arguments unchanged) and waits for it. With `input`, the child
// reads exactly that text and then end-of-file. Non-interactive: both streams are captured and the
// child's standard input is the null device unless `input` is given. Interactive: standard output is
// also shown live on ours, and the child uses our standard error and (without input) our standard
// input. `environment` is added to ours for the child alone. Never throws: a program that cannot start
// gives status -1 and "couldn't start {path}".
RunResult run(const std::string& path, const std::vector<std::string>& arguments,
              const std::optional<std::string>& input = std::nullopt, bool interactive = false,
              const Platform::Environment& environment = {});

// The command that runs the one-line `script` under POSIX sh on a server, whatever the account's login
// shell: sshd and Dropbear hand the command to it, and fish, tcsh and the like cannot read sh syntax.
// The script goes to `sh -c` in single quotes that fish, tcsh, zsh, bash and sh all read alike.
std::string posixShellCommand(std::string_view script);

} // namespace PairKit
