#pragma once

#include <string>

// The window's sentences that speak of this computer.
namespace WindowWords {

// " · needs a terminal (sudo)": a sudo entry's subtitle, after its account.
const std::string& needsTerminalSudo();
// The start screen's explanation, ending "…on the same network as this computer."
const std::string& sameNetwork();
// The working screen's progress text.
const std::string& settingUp();
// The add-server sheet's help line for `alias` ("<host>" while none is chosen).
std::string sheetHelp(const std::string& alias);

} // namespace WindowWords
