#include "platform/language/Language.hpp"

#include <libintl.h>

#include <algorithm>
#include <vector>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Language {
namespace {

// A program run from the build tree uses the catalogues built there, so tests and scripts/run need no
// installation.
bool runFromBuildTree()
{
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const std::string tree = TARNWICK_BUILD_TREE "/";
    return !error && program.starts_with(tree);
}

} // namespace

std::string catalogueFolder()
{
    if (const char* folder = std::getenv("TARNWICK_LOCALE_DIR"); folder && *folder) return folder;
    return runFromBuildTree() ? TARNWICK_BUILD_TREE "/share/locale" : TARNWICK_INSTALLED_LOCALE_DIR;
}

void setUp()
{
    // Only the messages and the character set follow the user: numbers in files and on the wire are
    // read and written the C way whatever the language.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    bindtextdomain(textDomain, catalogueFolder().c_str());
    bind_textdomain_codeset(textDomain, "UTF-8");
}

std::string filled(std::string_view pattern, std::span<const Value> values)
{
    std::string out;
    out.reserve(pattern.size());
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('{', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = pattern.find('}', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        out.append(pattern.substr(at, open - at));
        const auto value = std::ranges::find_if(values, [&](const auto& pair) { return pair.first == name; });
        if (value != values.end()) {
            out.append(value->second);
        } else {
            out.append(pattern.substr(open, close - open + 1));
        }
        at = close + 1;
    }
    out.append(pattern.substr(at));
    return out;
}

} // namespace Language

std::string i18n(const char* english) { return dgettext(Language::textDomain, english); }

std::string i18n(const char* english, Language::Values values)
{
    return Language::filled(dgettext(Language::textDomain, english), values);
}

std::string i18np(const char* singular, const char* plural, unsigned long count, Language::Values values)
{
    const std::string number = std::to_string(count);
    std::vector<Language::Value> all(values);
    all.emplace_back("count", number);
    return Language::filled(dngettext(Language::textDomain, singular, plural, count), all);
}

std::string i18nc(const char* context, const char* english)
{
    // gettext keeps a message's context before it, joined by EOT.
    const std::string key = std::string(context) + '\004' + english;
    const char* found = dgettext(Language::textDomain, key.c_str());
    return found == key.c_str() ? english : found;
}
