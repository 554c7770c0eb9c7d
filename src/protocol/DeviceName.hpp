#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Pairing {

inline constexpr std::size_t maxDeviceNameCharacters = 64;

// A device's name fit for display: control, format and line/paragraph separator characters removed,
// white space trimmed, at most 64 characters; "Device" when nothing is left. Ill-formed UTF-8 is
// repaired first.
std::string cleaned(std::string_view name);

} // namespace Pairing
