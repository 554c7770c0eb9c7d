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

namespace fs = std::filesystem;

fs::path thisProgram()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error);
}

// A program run from the build tree uses the catalogues built there, so tests and scripts/run need no
// installation. /proc/self/exe has no symbolic links, so neither may the tree's path.
bool runFromBuildTree(const fs::path& program)
{
    std::error_code error;
    const fs::path tree = fs::weakly_canonical(TARNWICK_BUILD_TREE, error);
    if (error || program.empty()) return false;
    const auto [treeEnd, programAt] = std::ranges::mismatch(tree, program);
    return treeEnd == tree.end() && programAt != program.end();
}

bool holdsOurCatalogues(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator language(folder, error), end; !error && language != end; language.increment(error)) {
        if (fs::exists(language->path() / "LC_MESSAGES" / (std::string(textDomain) + ".mo"), error)) return true;
    }
    return false;
}

std::string installedFolder(const fs::path& program)
{
    const fs::path beside = (program.parent_path() / TARNWICK_LOCALE_DIR_FROM_PROGRAM).lexically_normal();
    if (!program.empty() && holdsOurCatalogues(beside)) return beside.string();
    return TARNWICK_INSTALLED_LOCALE_DIR;
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The end of the placeholder "{name}" that starts at `open`, or npos when none starts there.
std::size_t placeholderEnd(std::string_view pattern, std::size_t open)
{
    std::size_t at = open + 1;
    while (at < pattern.size() && isNameCharacter(pattern[at])) ++at;
    const bool named = at > open + 1 && at < pattern.size() && pattern[at] == '}';
    return named ? at + 1 : std::string_view::npos;
}

} // namespace

std::string catalogueFolder()
{
    if (const char* folder = std::getenv("TARNWICK_LOCALE_DIR"); folder && *folder) return folder;
    const fs::path self = thisProgram();
    return runFromBuildTree(self) ? TARNWICK_BUILD_TREE "/share/locale" : installedFolder(self);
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

std::string messagesLanguage()
{
    // A catalogue's header is the translation of the empty message; one of its lines names the language.
    constexpr const char* headerMessage = "";
    const std::string_view header = dgettext(textDomain, headerMessage);
    constexpr std::string_view field = "Language:";
    for (std::size_t at = 0; at < header.size();) {
        const std::size_t end = std::min(header.find('\n', at), header.size());
        const std::string_view line = header.substr(at, end - at);
        if (line.starts_with(field)) {
            std::string_view language = line.substr(field.size());
            while (language.starts_with(' ')) language.remove_prefix(1);
            while (language.ends_with(' ')) language.remove_suffix(1);
            return std::string(language);
        }
        at = end + 1;
    }
    return {};
}

bool readsRightToLeft()
{
    // TRANSLATORS: not shown. Translate it as "default:RTL" if your language is written from right to left
    // (Arabic, Hebrew, Persian, ...); otherwise leave it as "default:LTR".
    return i18n("default:LTR") == "default:RTL";
}

std::string filled(std::string_view pattern, std::span<const Value> values)
{
    std::string out;
    out.reserve(pattern.size());
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('{', at);
        if (open == std::string_view::npos) break;
        out.append(pattern.substr(at, open - at));
        const std::size_t end = placeholderEnd(pattern, open);
        const auto value = end == std::string_view::npos
                               ? values.end()
                               : std::ranges::find(values, pattern.substr(open + 1, end - open - 2), &Value::first);
        if (value == values.end()) {
            // Not a placeholder of ours: the brace stays, and what follows it is read again.
            out.push_back('{');
            at = open + 1;
        } else {
            out.append(value->second);
            at = end;
        }
    }
    out.append(pattern.substr(at));
    return out;
}

} // namespace Language

// The empty message stands for a catalogue's header, which is never what a caller means.
std::string i18n(const char* english) { return *english ? dgettext(Language::textDomain, english) : ""; }

std::string i18n(const char* english, Language::Values values)
{
    return Language::filled(i18n(english), values);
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
