#pragma once

// Figures of a process's /proc/<pid>/status, such as VmRSS and VmHWM, and its CPU time.

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace BenchSupport {

// The field in KiB; 0 when the process or the field is not there. `process` is a pid or "self".
inline double statusKiB(const std::string& field, const std::string& process = "self")
{
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
    }
    return 0;
}

inline double statusMiB(const std::string& field, const std::string& process = "self")
{
    return statusKiB(field, process) / 1024;
}

// The CPU time the process has used so far, user and system, in seconds (to a clock tick); 0 when it
// is not there.
inline double cpuSeconds(const std::string& process = "self")
{
    std::ifstream stat("/proc/" + process + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return 0;
    // After the command's name in parentheses: state, then fields 4 to 13, then utime and stime.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skipped;
    for (int i = 3; i <= 13; ++i) fields >> skipped;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace BenchSupport
