#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace Pairing {

// The one encoder of every line and sealed record: compact, sorted keys, "/" as "\/", UTF-8.
// Throws nlohmann::json::exception if a string is not valid UTF-8.
std::string encoder(const nlohmann::json& value);

} // namespace Pairing
