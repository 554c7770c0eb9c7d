#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Which prompts each ssh process has shown, kept as one marker file per process in the askpass folder.
// ssh asks for a password again in the same process when the server refused the last one, so the same
// prompt from the same process means "refused". Only prompts are kept, never answers. Callers hold the
// folder's lock.
class AskedPrompts {
public:
    // A process as the markers know it: its id and its start time, so a reused id is another process.
    struct Process {
        pid_t pid = 0;
        std::string startTime; // clock ticks after boot, field 22 of /proc/<pid>/stat

        friend bool operator==(const Process&, const Process&) = default;
    };

    // The running process `pid`; nothing when it has ended.
    static std::optional<Process> running(pid_t pid);

    explicit AskedPrompts(std::filesystem::path folder);

    bool askedBefore(const Process& process, std::string_view prompt) const;
    void record(const Process& process, std::string_view prompt) const;
    // Removes the markers of processes that have ended.
    void forgetEnded() const;

private:
    std::filesystem::path markerOf(const Process& process) const;

    std::filesystem::path folder_;
};
