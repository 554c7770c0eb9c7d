#include "setup/local/LocalRevoke.hpp"

#include "platform/files/Files.hpp"
#include "platform/language/Language.hpp"
#include "platform/text/Text.hpp"
#include "platform/text/Unicode.hpp"

#include <string_view>
#include <system_error>

namespace PairKit {
namespace {

// The text split at line feeds (empty pieces kept) without the lines ending in `ending`.
std::string withoutLinesEndingIn(const std::string& text, const std::string& ending)
{
    std::string kept;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const auto end = text.find('\n', start);
        const std::string_view line = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.ends_with(ending)) {
            if (!first) kept += '\n';
            kept.append(line);
            first = false;
        }
        if (end == std::string::npos) return kept;
        start = end + 1;
    }
}

} // namespace

std::optional<std::string> revokeLocally(const std::string& tag, const std::filesystem::path& home)
{
    const auto file = home / ".ssh" / "authorized_keys";
    std::string text;
    try {
        text = Platform::textOf(Platform::readFile(file));
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory) return std::nullopt;
        return error.what();
    }
    if (!Platform::isValidUTF8(text)) return i18n("{path} isn't UTF-8 text", {{"path", file.string()}});

    const std::string kept = withoutLinesEndingIn(text, " " + tag);
    if (kept == text) return std::nullopt;
    try {
        Platform::writeFileAtomically(file, Platform::bytesOf(kept));
    } catch (const std::system_error& error) {
        return error.what();
    }
    return std::nullopt;
}

} // namespace PairKit
