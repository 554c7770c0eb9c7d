#pragma once

#include <string>

// The window's sentences that speak of this computer, in the user's language.
namespace WindowWords {

// " · needs a terminal (sudo)": a sudo entry's subtitle, after its account.
std::string needsTerminalSudo();
// The start screen's explanation, ending "…on the same network as this computer."
std::string sameNetwork();
// The working screen's progress text.
std::string settingUp();
// The add-server sheet's help line for `alias` ("<host>" while none is chosen).
std::string sheetHelp(const std::string& alias);

} // namespace WindowWords
