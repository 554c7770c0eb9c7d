/*
 * Looks up who runs the process and what the machine is called, falling back from one source to
 * the next. Each request for a login name or account home reads the password database afresh. Both
 * sources of the computer's name pass through repairUTF8, so callers get valid UTF-8.
 */
#include "platform/user/UserInfo.hpp"

#include "platform/files/Files.hpp"
#include "platform/text/Text.hpp"
#include "platform/text/Unicode.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace Platform {
namespace {

struct PasswordEntry {
    std::string name;
    std::string home;
};

std::optional<PasswordEntry> passwordEntry()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size; the buffer then starts at 16384 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small, so it doubles and the lookup repeats. A missing entry
    // ends the loop with found still null.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found) return std::nullopt;
    // The fields point into buffer, which dies with this call, so they are copied here.
    return PasswordEntry{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

std::optional<std::string> hostName()
{
    char name[256] = {};
    // One byte less than the array is offered, so even a cut-off name ends in zero.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
    return std::string(name);
}

} // namespace

std::filesystem::path homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    return accountHomeDirectory();
}

std::filesystem::path accountHomeDirectory()
{
    const auto entry = passwordEntry();
    return entry ? entry->home : std::string();
}

std::string loginName()
{
    const auto entry = passwordEntry();
    return entry ? entry->name : std::string();
}

std::optional<std::string> prettyHostName(std::string_view machineInfo)
{
    auto name = environmentFileValue(machineInfo, "PRETTY_HOSTNAME");
    // An empty value counts as unset, which sends computerName() on to the host name.
    if (name && name->empty()) return std::nullopt;
    return name;
}

std::optional<std::string> computerName()
{
    try {
        const Bytes info = readFile("/etc/machine-info");
        if (auto pretty = prettyHostName(textOf(info))) return repairUTF8(*pretty);
    } catch (const std::system_error&) {
        // No pretty name configured: the host name stands in.
    }
    if (auto name = hostName()) return repairUTF8(*name);
    return std::nullopt;
}

const std::string& computerNameFallback()
{
    static const std::string text = "Computer";
    return text;
}

} // namespace Platform
