#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

namespace PairKit {

// Where the ssh runs of a setup or a removal may ask the user something: a password, a key's passphrase,
// whether to trust a server this computer has never reached.
struct Prompting {
    enum class Way {
        never,    // batch mode: whatever would ask fails that server
        terminal, // ssh and sudo ask in our terminal, one server at a time
        dialogs,  // ssh asks through `askpassProgram` (SSH_ASKPASS), which shows one dialog per question
    };
    Way way = Way::never;
    std::filesystem::path askpassProgram;

    static Prompting never() { return {}; }
    static Prompting terminal() { return {Way::terminal, {}}; }
    static Prompting dialogs(std::filesystem::path program) { return {Way::dialogs, std::move(program)}; }
    bool inTerminal() const { return way == Way::terminal; }
};

// What passes between an ssh run in the dialogs way and the askpass program it starts, through the
// environment and ssh's standard error.
namespace Askpass {

// Marks a start by ssh as the askpass program, and names this app's private folder where questions take
// turns (one dialog on screen at a time) and remember what they asked.
inline constexpr const char* folderVariable = "TARNWICK_PAIR_ASKPASS";
// The name of the server list entry the ssh run is for, so the dialog can name it.
inline constexpr const char* serverVariable = "TARNWICK_PAIR_SERVER";
// Added to ssh's standard error by the askpass program when a password question was not answered
// (Cancel, Escape, or no answer in time); ssh is then ended, so the server fails at once.
inline constexpr std::string_view unansweredLine = "tarnwick-pair: the password question was not answered";

} // namespace Askpass
} // namespace PairKit
