#pragma once

#include "platform/process/ChildProcess.hpp"
#include "setup/list/PairConfig.hpp"
#include "setup/run/Prompting.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PairKit {

// This process's private folder for the askpass program, made on first use (0700, under $XDG_RUNTIME_DIR
// when that is a directory, else /tmp) and removed with its content when the process ends; nothing when
// it cannot be made. Safe to call from several threads at once.
std::optional<std::filesystem::path> askpassFolder();

// How ssh runs for an entry without sudo: the options that go before the entry's ssh arguments and the
// variables added to its environment.
struct SshRun {
    std::vector<std::string> options;
    Platform::Environment environment;
};

// Batch mode unless someone may be asked: in a terminal ssh asks there; in dialogs it asks through the
// askpass program, told the entry's name and the folder (batch mode when the folder cannot be made).
SshRun plainSshRun(const PairEntry& entry, const Prompting& prompting);

// Whether ssh's standard error shows that the askpass program's password question went unanswered.
bool passwordUnanswered(std::string_view error);

} // namespace PairKit
