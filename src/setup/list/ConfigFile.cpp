/*
 * Finds, reads and writes the JSON server list and words the errors that come with it. Paths are
 * settled on first use: the device directory follows from the list's path, which comes from the
 * environment or the home directory. Loading decodes the file, or, where none exists, writes a
 * starting list under a lock. Saving takes no lock itself, so code that changes the list must hold
 * lockServerList from its read to its save.
 */
#include "setup/list/ConfigFile.hpp"

#include "platform/files/Files.hpp"
#include "platform/language/Language.hpp"
#include "platform/user/UserInfo.hpp"

#include <cstdlib>
#include <regex>
#include <system_error>

namespace PairKit {
namespace {

std::filesystem::path findConfig()
{
    if (const char* overridden = std::getenv("TARNWICK_PAIR_CONFIG")) {
        std::error_code error;
        // A relative override is resolved against the working directory at first use, so a later
        // change of directory doesn't move the list. If that fails, the path stays as given.
        const std::filesystem::path absolute = std::filesystem::absolute(overridden, error);
        return error ? std::filesystem::path(overridden) : absolute;
    }
    return home() / ".config" / "tarnwick" / "pair.json";
}

} // namespace

PairConfig firstConfig()
{
    // With `hosts` unset, setUp looks up this computer's addresses on each run.
    return {{PairEntry{.name = Platform::computerName().value_or(thisComputerTitle()), .local = true}}};
}

std::string thisComputerTitle() { return i18n("This computer"); }

const std::filesystem::path& home()
{
    static const std::filesystem::path path = Platform::homeDirectory();
    return path;
}

const std::filesystem::path& configURL()
{
    static const std::filesystem::path path = findConfig();
    return path;
}

const std::filesystem::path& devicesURL()
{
    static const std::filesystem::path path = configURL().parent_path() / "devices";
    return path;
}

LoadedConfig loadConfig() { return loadConfig(configURL()); }

LoadedConfig loadConfig(const std::filesystem::path& file)
{
    if (auto config = readConfig(file)) return {std::move(*config), false};
    // Held until return, so it covers the second read and the save. Of two programs starting
    // without a list, the later one waits here, then reads the first one's file and reports
    // `created` as false.
    const Platform::FileLock lock = lockServerList(file);
    if (auto config = readConfig(file)) return {std::move(*config), false}; // written meanwhile
    const PairConfig config = firstConfig();
    saveConfig(config, file);
    return {config, true};
}

std::optional<PairConfig> readConfig(const std::filesystem::path& file)
{
    Platform::Bytes content;
    try {
        content = Platform::readFile(file);
    } catch (const std::system_error& error) {
        // Only a missing file counts as no list. Any other failure, such as denied permission,
        // must propagate, or loadConfig would write a first list over existing servers.
        if (error.code() != std::errc::no_such_file_or_directory) throw;
        return std::nullopt;
    }
    return decodeConfig(Platform::textOf(content));
}

std::filesystem::path lockFileOf(const std::filesystem::path& file)
{
    // Appends to the whole name: pair.json gives pair.json.lock.
    return file.parent_path() / (file.filename().string() + ".lock");
}

Platform::FileLock lockServerList(const std::filesystem::path& file)
{
    // The lock file sits in this directory, so it must exist first. A bare file name has no parent
    // to create.
    if (file.has_parent_path()) Platform::createDirectories(file.parent_path());
    return Platform::FileLock(lockFileOf(file));
}

void saveConfig(const PairConfig& config) { saveConfig(config, configURL()); }

void saveConfig(const PairConfig& config, const std::filesystem::path& file)
{
    if (file.has_parent_path()) Platform::createDirectories(file.parent_path());
    // Encoding finishes before the write starts, so a ConfigError leaves the old file untouched.
    Platform::writeFileAtomically(file, Platform::bytesOf(encodeConfig(config)));
}

std::string unreadableConfig(const std::filesystem::path& file, const std::exception& error)
{
    // The reason alone: errors of reading a file already name the file.
    // TRANSLATORS: {file} is the server list's path; {reason} says why, from the system.
    return i18n("Couldn't read {file}: {reason}", {{"file", file.string()}, {"reason", Platform::reasonOf(error)}});
}

std::string keptUnreadable(const std::filesystem::path& file)
{
    // TRANSLATORS: {file} is the server list's path.
    return i18n("Couldn't save the server list: {file} couldn't be read, so it was left as it is. Fix or move that "
                "file, then reload the server list and try again.",
                {{"file", file.string()}});
}

std::string notSaved(const std::exception& error)
{
    // TRANSLATORS: {error} says why, from the system.
    return i18n("Couldn't save the server list: {error}", {{"error", error.what()}});
}

// Revocation pastes the name unquoted after "~" in shell text, so loosening the pattern affects
// that command. It takes 1 to 32 characters: "_web-1" passes, "1web" and "a.b" don't.
bool isValidAccount(std::string_view name)
{
    static const std::regex pattern{std::string(validAccount)};
    return std::regex_match(name.begin(), name.end(), pattern);
}

} // namespace PairKit
