/*
 * Reads typed fields out of a parsed JSON object. object turns text into a JSON value without
 * throwing, and the readers then look a key up through field, check its type and copy the value
 * out, so results do not depend on the object's lifetime.
 */
#include "protocol/RecordFields.hpp"

#include "platform/text/Json.hpp"

namespace Pairing::RecordFields {
namespace {

// Points into the object, so it holds only while the object is alive and unchanged.
const nlohmann::json* field(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

std::optional<nlohmann::json> object(std::string_view text)
{
    // With exceptions off, a failed parse returns a discarded value, which is no object and so is
    // caught below.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

std::optional<std::string> string(const nlohmann::json& object, const char* key)
{
    const auto* value = field(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> integer(const nlohmann::json& object, const char* key)
{
    const auto* value = field(object, key);
    if (!value) return std::nullopt;
    return Platform::jsonInteger(*value);
}

std::optional<bool> boolean(const nlohmann::json& object, const char* key)
{
    const auto* value = field(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::vector<std::string>> strings(const nlohmann::json& object, const char* key)
{
    const auto* value = field(object, key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(value->size());
    for (const auto& element : *value) {
        // One element of another type rejects the whole array; an empty array is fine and gives an
        // empty vector.
        if (!element.is_string()) return std::nullopt;
        out.push_back(element.get<std::string>());
    }
    return out;
}

// For the key "via", {} and {"via":null} give an outer value holding nothing, {"via":"x"} gives
// "x", and {"via":5} gives no outer value.
std::optional<std::optional<std::string>> optionalString(const nlohmann::json& object, const char* key)
{
    const auto* value = field(object, key);
    if (!value || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return std::nullopt;
    return std::optional<std::string>(value->get<std::string>());
}

} // namespace Pairing::RecordFields
