#include "platform/text/Json.hpp"

#include <limits>

namespace Platform {

std::string jsonText(const nlohmann::json& value, int indent)
{
    const std::string text = value.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
    // A "/" can only occur inside a string, so escaping every one keeps the text valid.
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

std::optional<std::int64_t> jsonInteger(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

} // namespace Platform
