#include "ui/window/WindowWords.hpp"

#include "platform/language/Language.hpp"

namespace WindowWords {

std::string needsTerminalSudo()
{
    // TRANSLATORS: in a server's subtitle, after its account: the server is set up from a terminal.
    return " \u00b7 " + i18n("needs a terminal (sudo)");
}

std::string sameNetwork()
{
    return i18n("Sign in to these servers from Tarnwick on your iPhone or iPad with Face ID. Have it on the same "
                "network as this computer.");
}

std::string settingUp()
{
    return i18n("Setting up your servers… approve any 1Password prompts on this computer.");
}

std::string sheetHelp(const std::string& alias)
{
    // TRANSLATORS: {alias} is a host of the user's ssh configuration, or "<host>"; keep the backticks, they
    // show the command in a monospaced face.
    return i18n("The computer signs in with `ssh {alias}` once to add the device's key. Add a Tailscale address so "
                "the device can connect when you're away.",
                {{"alias", alias.empty() ? "<host>" : alias}});
}

} // namespace WindowWords
