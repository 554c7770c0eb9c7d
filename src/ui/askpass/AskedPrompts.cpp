#include "ui/askpass/AskedPrompts.hpp"

#include "platform/files/Files.hpp"
#include "platform/text/Base64.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

constexpr std::string_view markerPrefix = "asked-";

// A prompt as one line of a marker: prompts span lines (the host-key question does).
std::string markerLine(std::string_view prompt)
{
    return Platform::base64Encode(Platform::bytesOf(prompt)) + '\n';
}

// "asked-<pid>-<start time>"
std::optional<AskedPrompts::Process> processNamedBy(std::string_view name)
{
    if (!name.starts_with(markerPrefix)) return std::nullopt;
    name.remove_prefix(markerPrefix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    AskedPrompts::Process process;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, process.pid);
    if (error != std::errc{} || end != name.data() + dash) return std::nullopt;
    process.startTime = std::string(name.substr(dash + 1));
    return process;
}

} // namespace

std::optional<AskedPrompts::Process> AskedPrompts::running(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks and parentheses itself; the fields after it don't.
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field, state, startTime;
    fields >> state;
    for (int number = 4; number <= 22 && fields >> field; ++number) {
        if (number == 22) startTime = field;
    }
    // A zombie has ended; only its exit status is left for its parent.
    if (startTime.empty() || state == "Z") return std::nullopt;
    return Process{pid, startTime};
}

AskedPrompts::AskedPrompts(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path AskedPrompts::markerOf(const Process& process) const
{
    return folder_ / (std::string(markerPrefix) + std::to_string(process.pid) + '-' + process.startTime);
}

bool AskedPrompts::askedBefore(const Process& process, std::string_view prompt) const
{
    std::ifstream marker(markerOf(process));
    const std::string wanted = markerLine(prompt);
    std::string line;
    while (std::getline(marker, line)) {
        if (line + '\n' == wanted) return true;
    }
    return false;
}

void AskedPrompts::record(const Process& process, std::string_view prompt) const
{
    // Private like the folder; a marker that cannot be written only costs the note about a refusal.
    const int fd = ::open(markerOf(process).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    Platform::writeFully(fd, Platform::viewOf(markerLine(prompt)));
    ::close(fd);
}

void AskedPrompts::forgetEnded() const
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const auto process = processNamedBy(entry.path().filename().native());
        if (process && running(process->pid) != process) std::filesystem::remove(entry.path(), error);
    }
}
