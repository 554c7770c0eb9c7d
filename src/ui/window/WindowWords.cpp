#include "ui/window/WindowWords.hpp"

namespace WindowWords {

const std::string& needsTerminalSudo()
{
    static const std::string text = " · needs a terminal (sudo)";
    return text;
}

const std::string& sameNetwork()
{
    static const std::string text =
        "Sign in to these servers from Tarnwick on your iPhone or iPad with Face ID. Have it on the same network as "
        "this computer.";
    return text;
}

const std::string& settingUp()
{
    static const std::string text = "Setting up your servers… approve any 1Password prompts on this computer.";
    return text;
}

std::string sheetHelp(const std::string& alias)
{
    return "The computer signs in with `ssh " + (alias.empty() ? "<host>" : alias) +
           "` once to add the device's key. Add a Tailscale address so the device can connect when you're away.";
}

} // namespace WindowWords
