#pragma once

// Reading the fields of a received record: required fields present at their JSON type, optional fields
// absent or null, other keys ignored. Each reader gives nothing when its field does not fit.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Pairing::RecordFields {

// The parsed object, or nothing for text that is not one JSON object (invalid UTF-8 included).
std::optional<nlohmann::json> object(std::string_view text);

std::optional<std::string> string(const nlohmann::json& object, const char* key);
std::optional<std::int64_t> integer(const nlohmann::json& object, const char* key);
std::optional<bool> boolean(const nlohmann::json& object, const char* key);
std::optional<std::vector<std::string>> strings(const nlohmann::json& object, const char* key);

// An optional field: nothing inside when absent or null; nothing outside when present at another type.
std::optional<std::optional<std::string>> optionalString(const nlohmann::json& object, const char* key);

} // namespace Pairing::RecordFields
