#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

bool isValidUTF8(std::string_view text);

// Replaces every ill-formed sequence (each maximal subpart, as the Unicode standard recommends) by
// U+FFFD, so the result is always valid UTF-8.
std::string repairUTF8(std::string_view bytes);

// User-perceived characters: extended grapheme clusters. The text must be valid UTF-8.
std::size_t graphemeCount(std::string_view text);
// The first `count` grapheme clusters of the text; never cuts inside a cluster.
std::string graphemePrefix(std::string_view text, std::size_t count);

// Removes leading and trailing Unicode white space and line breaks (general categories Zs, Zl, Zp,
// U+0009 to U+000D and U+0085). The text must be valid UTF-8.
std::string trimWhitespace(std::string_view text);

// Removes every scalar of general category control (Cc), format (Cf), line separator (Zl) or paragraph
// separator (Zp): what must not reach a label. The text must be valid UTF-8.
std::string removeControlAndFormat(std::string_view text);

} // namespace Platform
