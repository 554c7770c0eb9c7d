#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The non-empty lines of a text, split at every line break: LF, VT, FF, CR, CR LF, NEL (U+0085),
// LS (U+2028) and PS (U+2029). The pieces point into `text`.
std::vector<std::string_view> splitLines(std::string_view text);

// The non-empty pieces between occurrences of `separator`.
std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator);

// The whole text as a decimal integer without sign or spaces; nothing when it is anything else.
std::optional<std::int64_t> wholeNumber(std::string_view text);

// `text` without any of `characters` at either end.
std::string_view trimmed(std::string_view text, std::string_view characters = " \t");

// The value assigned to `key` in an environment file (one KEY=value per line, as /etc/machine-info and
// /etc/ufw/ufw.conf are written): single or double quotes removed, backslash escapes resolved outside
// single quotes. The first assignment counts; nothing when there is none.
std::optional<std::string> environmentFileValue(std::string_view text, std::string_view key);

} // namespace Platform
