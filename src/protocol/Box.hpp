#pragma once

// Shared steps of the roles' sealed operations.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace Pairing::Box {

// A record's JSON through Pairing::encoder; a string that is not valid UTF-8 cannot be written and
// fails with PairingError (malformed), so the roles raise nothing but PairingError.
std::string recordText(const nlohmann::json& record);

// The box line carrying a sealed text.
std::string line(std::string sealed);

// The sealed text of a received box line; PairingError (malformed) for a line that is not a box line
// within the limit or has no "d".
std::string sealedText(std::string_view line);

} // namespace Pairing::Box
