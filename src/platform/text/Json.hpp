#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

// JSON text with keys in ascending order (nlohmann's default object is a sorted map), non-ASCII written
// as UTF-8 and every "/" written as "\/". indent < 0 gives the compact form, otherwise one member per
// line. Throws nlohmann::json::exception for strings that are not valid UTF-8.
std::string jsonText(const nlohmann::json& value, int indent = -1);

// A JSON integer that fits a signed 64-bit value; floats ("1.0") and larger numbers are not integers.
std::optional<std::int64_t> jsonInteger(const nlohmann::json& value);

} // namespace Platform
