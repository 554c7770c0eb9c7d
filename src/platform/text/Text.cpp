/*
 * Splits and parses text without changing it; the splitting and trimming functions return views,
 * so the caller's text must outlive their results. environmentFileValue chains the others: it
 * splits into lines, trims each, finds the key and unquotes a copy of the value.
 */
#include "platform/text/Text.hpp"

#include <charconv>
#include <system_error>

namespace Platform {
namespace {

// Length of the line break starting at `at`, or 0 when none starts there.
std::size_t lineBreakAt(std::string_view text, std::size_t at)
{
    // `at` must lie before the end of the text, because front() needs a character; the loop in
    // splitLines ensures it. CR LF is tested first so that the pair counts as one break.
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("\r\n")) return 2;
    switch (rest.front()) {
    case '\n': case '\v': case '\f': case '\r': return 1;
    default: break;
    }
    if (rest.starts_with("\u0085")) return 2;
    if (rest.starts_with("\u2028") || rest.starts_with("\u2029")) return 3;
    return 0;
}

std::string unquoted(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return std::string(value.substr(1, value.size() - 2));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Drops the backslash and keeps the next character literally, so \n becomes "n". A lone
        // backslash at the end stays.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

} // namespace

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = lineBreakAt(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        if (at > start) lines.push_back(text.substr(start, at - start));
        at += length;
        start = at;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The last piece sets end to the text's size, so start moves one past it and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::optional<std::int64_t> wholeNumber(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a minus sign, hence the separate test, which refuses "-0" too. Empty text
    // and values above the 64-bit maximum set error; "12x" leaves end before the text's end.
    if (text.starts_with('-') || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text, std::string_view characters)
{
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

std::optional<std::string> environmentFileValue(std::string_view text, std::string_view key)
{
    for (const std::string_view line : splitLines(text)) {
        const std::string_view assignment = trimmed(line);
        // The "=" must follow the key directly: for ENABLED, both "ENABLED2=yes" and "ENABLED
        // =yes" are passed over.
        if (!assignment.starts_with(key) || !assignment.substr(key.size()).starts_with('=')) continue;
        // Trimming comes before unquoting, so blanks inside quotes survive.
        return unquoted(trimmed(assignment.substr(key.size() + 1)));
    }
    return std::nullopt;
}

} // namespace Platform
