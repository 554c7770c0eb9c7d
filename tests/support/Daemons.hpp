#pragma once

// Starting and stopping the test servers (sshd, Dropbear) and the small file chores of their fixtures.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// Starts `argv[0]` with the arguments, standard input the null device; -1 when it cannot start.
int spawnProgram(const std::vector<std::string>& argv, int outFd, int errFd);

struct Listening {
    int pid = -1;
    std::uint16_t port = 0;
};

// Starts the server that `commandFor(port)` gives for a free port of 127.0.0.1 (its output appended to
// `log`) and waits until it accepts connections; when it exits first (another process took the port),
// tries again on another port. Throws std::runtime_error with the log when it never comes up.
Listening startListening(const std::function<std::vector<std::string>(std::uint16_t)>& commandFor,
                         const std::filesystem::path& log);
// Ends the process (SIGTERM) and reaps it; sets `pid` to -1.
void stopProcess(int& pid);

// A socket bound to a port of 127.0.0.1 that the system picked, not listening: connections to the port
// are refused, and no other process can take it while the socket stays open.
int boundSocket(std::uint16_t* port);

std::string readFileText(const std::filesystem::path& path); // "" when missing
void writeFileText(const std::filesystem::path& path, const std::string& text, std::filesystem::perms perms);

} // namespace TestSupport
