#pragma once

// Figures of a process's /proc/<pid>/status, such as VmRSS and VmHWM.

#include <fstream>
#include <string>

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

} // namespace BenchSupport
