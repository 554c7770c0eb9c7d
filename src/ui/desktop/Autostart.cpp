/*
 * Writes, reads and removes the autostart entry that starts the app at login. Turning it on copies
 * the main group of the launcher entry built into the program, leaves out the keys an autostart
 * entry sets itself and appends its own values. Reading the state uses the same line walker as the
 * copying, so both agree on what counts as a key. No state is held in memory: the file on disk
 * decides, and a missing one means off.
 */
#include "ui/desktop/Autostart.hpp"

#include "platform/files/Files.hpp"
#include "platform/language/Language.hpp"
#include "platform/text/Text.hpp"
#include "platform/user/UserInfo.hpp"

#include <QFile>

#include <array>
#include <cstdlib>
#include <functional>
#include <system_error>

namespace Autostart {
namespace {

constexpr std::string_view mainGroup = "[Desktop Entry]";
// The keys an autostart entry sets itself.
constexpr std::array<std::string_view, 5> ownKeys{"Exec", "TryExec", "StartupNotify", "Hidden", "X-GNOME-Autostart-enabled"};
// The characters for which an Exec argument must be quoted.
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

// The escapes of a string value.
std::string stringValue(std::string_view text)
{
    std::string value;
    for (const char c : text) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

// Calls `each(key, value)` for the lines of the main group that assign a value, `other(line)` for the
// group's other lines (its header and comments). Other groups are skipped.
void forMainGroup(std::string_view entry, const std::function<void(std::string_view, std::string_view)>& each,
                  const std::function<void(std::string_view)>& other = {})
{
    // Each header line sets this anew, so a group such as [Desktop Action x] ends the main one.
    // Lines before the first header are skipped.
    bool inMain = false;
    for (const std::string_view untrimmed : Platform::splitNonEmpty(entry, '\n')) {
        const std::string_view line = Platform::trimmed(untrimmed, " \t\r");
        if (line.starts_with('[')) inMain = line == mainGroup;
        if (!inMain) continue;
        const auto equals = line.find('=');
        if (line.starts_with('#') || line.starts_with('[') || equals == std::string_view::npos) {
            if (other) other(line);
            continue;
        }
        // Only the first equals sign splits: Exec=app --a=b gives the key Exec and the value app
        // --a=b.
        each(Platform::trimmed(line.substr(0, equals)), Platform::trimmed(line.substr(equals + 1)));
    }
}

// The launcher entry the app is installed with, built into the program.
std::string launcherEntry()
{
    QFile file(QStringLiteral(":/tarnwick-pair.desktop"));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(i18n("the launcher entry is not built into the program"));
    return file.readAll().toStdString();
}

} // namespace

std::filesystem::path entryFile()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path base = configHome && std::filesystem::path(configHome).is_absolute()
                                           ? std::filesystem::path(configHome)
                                           : Platform::homeDirectory() / ".config";
    return base / "autostart" / "tarnwick-pair.desktop";
}

std::string execArgument(std::string_view argument)
{
    // An empty argument needs the quotes to be there at all. A percent sign alone needs none: 100%
    // becomes 100%%.
    const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    std::string result = quote ? "\"" : "";
    for (const char c : argument) {
        if (c == '%') result += '%'; // a lone % starts a field code
        else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) result += '\\';
        result += c;
    }
    if (quote) result += '"';
    // Escaping for the quotes comes first and escaping as a string value second, since the
    // launcher undoes them in reverse. A dollar sign ends up behind two backslashes, and one
    // backslash becomes four.
    return stringValue(result);
}

std::string entryFor(std::string_view launcherEntry, std::string_view program)
{
    std::string entry;
    forMainGroup(
        launcherEntry,
        [&entry](std::string_view key, std::string_view value) {
            for (const std::string_view own : ownKeys)
                if (key == own) return;
            // The value still has the escapes of the launcher entry, so passing it through
            // stringValue here would double them.
            entry.append(key).append("=").append(value).append("\n");
        },
        [&entry](std::string_view line) { entry.append(line).append("\n"); });
    entry += "Exec=" + execArgument(program) + " --background\n";
    // TryExec holds a plain path, not a command line: /opt/a b/pair stays unquoted here, while
    // Exec has it in quotes.
    entry += "TryExec=" + stringValue(program) + "\n";
    entry += "StartupNotify=false\n";
    entry += "X-GNOME-Autostart-enabled=true\n";
    return entry;
}

bool isOn(const std::filesystem::path& file)
{
    std::string entry;
    try {
        entry = Platform::textOf(Platform::readFile(file));
    } catch (const std::system_error&) {
        return false;
    }
    // This only goes from true to false, so one line that switches the entry off wins over later
    // ones.
    bool on = true;
    forMainGroup(entry, [&on](std::string_view key, std::string_view value) {
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) on = false;
    });
    return on;
}

void turnOn(const std::filesystem::path& file, std::string_view program)
{
    Platform::createDirectories(file.parent_path());
    // The text is built before the file is touched, so a failure to read the launcher entry leaves
    // an existing entry as it was.
    Platform::writeFileAtomically(file, Platform::bytesOf(entryFor(launcherEntry(), program)));
}

void turnOff(const std::filesystem::path& file)
{
    std::error_code error;
    std::filesystem::remove(file, error);
    // TRANSLATORS: {file} is the autostart entry's path; the reason follows after a colon.
    if (error) throw std::system_error(error, i18n("can't remove {file}", {{"file", file.string()}}));
}

} // namespace Autostart
