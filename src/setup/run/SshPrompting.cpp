/*
 * Turns a prompting way into the options and environment of one ssh run, and so decides whether
 * ssh may ask questions and through what. Dialog runs share one folder per process, created at the
 * first request and removed by exit handlers; without it they fall back to batch mode.
 */
#include "setup/run/SshPrompting.hpp"

#include <cstdlib>
#include <system_error>

namespace PairKit {
namespace {

constexpr const char* folderPattern = "tarnwick-pair-askpass-XXXXXX";

// Set once before the removal is registered and never freed, so it outlives every exit handler.
const std::string* folderToRemove = nullptr;

void removeFolder()
{
    std::error_code ignored;
    if (folderToRemove) std::filesystem::remove_all(*folderToRemove, ignored);
}

std::filesystem::path folderParent()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (runtime && *runtime && std::filesystem::is_directory(runtime, ignored)) return runtime;
    return "/tmp";
}

std::optional<std::filesystem::path> makeFolder()
{
    std::string path = (folderParent() / folderPattern).string();
    if (!::mkdtemp(path.data())) return std::nullopt; // 0700
    // A separate copy, because the static in askpassFolder is destroyed before removeFolder runs:
    // its destructor is registered after this function returns, and exit works in reverse order.
    folderToRemove = new std::string(path);
    // The desktop app ends with quick_exit, which runs no atexit handler and no static destructor.
    std::atexit(removeFolder);
    std::at_quick_exit(removeFolder);
    return path;
}

} // namespace

std::optional<std::filesystem::path> askpassFolder()
{
    // A failed attempt is kept too, so later calls return nothing without trying again.
    static const std::optional<std::filesystem::path> folder = makeFolder();
    return folder;
}

SshRun plainSshRun(const PairEntry& entry, const Prompting& prompting)
{
    const SshRun batch{{"-o", "BatchMode=yes"}, {}};
    switch (prompting.way) {
    case Prompting::Way::never:
        return batch;
    case Prompting::Way::terminal:
        return {};
    case Prompting::Way::dialogs:
        break;
    }
    const auto folder = askpassFolder();
    if (!folder || prompting.askpassProgram.empty()) return batch;
    // With "force", ssh uses the askpass program even when it has a terminal or DISPLAY is not
    // set.
    return {{},
            {{"SSH_ASKPASS", prompting.askpassProgram.string()},
             {"SSH_ASKPASS_REQUIRE", "force"},
             {Askpass::folderVariable, folder->string()},
             {Askpass::serverVariable, entry.name}}};
}

bool passwordUnanswered(std::string_view error) { return error.find(Askpass::unansweredLine) != std::string_view::npos; }

} // namespace PairKit
