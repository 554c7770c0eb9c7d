#pragma once

#include <string>

// How the scanning side speaks of this computer, the side that shows the code.
namespace Pairing::Words {

// "the computer": the showing side as the scanning side speaks of it.
const std::string& showingSide();
// "your computer": where the scanning side's user finds the pairing app.
const std::string& yourComputer();

} // namespace Pairing::Words
