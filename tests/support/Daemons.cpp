/*
 * Spawns servers on loopback ports and ends them again. startListening picks a port that was free,
 * starts the command for it and polls with connections until one succeeds, starting over on
 * another port if the server exits or stays silent. The caller owns the returned pid and gives it
 * to stopProcess.
 */
#include "support/Daemons.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace TestSupport {
namespace {

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t freePort()
{
    // Closing the socket releases the port, so another process may take it before the server binds
    // it; startListening copes by retrying.
    std::uint16_t port = 0;
    close(boundSocket(&port));
    return port;
}

// Each successful probe reaches the server as a connection that is closed at once.
bool accepts(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

int spawnProgram(const std::vector<std::string>& argv, int outFd, int errFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 copies do not carry close-on-exec, so both descriptors may have that flag, and they may
    // be the same one, as in startListening.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, with 0 for success.
    return rc == 0 ? pid : -1;
}

Listening startListening(const std::function<std::vector<std::string>(std::uint16_t)>& commandFor, const fs::path& log)
{
    using namespace std::chrono;
    // Up to five attempts of at most ten seconds each.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Listening server{.port = freePort()};
        const auto argv = commandFor(server.port);
        // Appending keeps the output of earlier attempts, which then shows up in the final
        // exception.
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        server.pid = spawnProgram(argv, logFd, logFd);
        close(logFd);
        if (server.pid <= 0) throw std::runtime_error("could not start " + argv.front());
        const auto deadline = steady_clock::now() + seconds(10);
        while (steady_clock::now() < deadline) {
            if (accepts(server.port)) return server;
            int status = 0;
            if (waitpid(server.pid, &status, WNOHANG) == server.pid) { server.pid = -1; break; } // lost the port race
            std::this_thread::sleep_for(milliseconds(5));
        }
        // Does nothing after an exit seen above, where pid is already -1; otherwise it ends a
        // server that kept running without accepting.
        stopProcess(server.pid);
    }
    throw std::runtime_error("the server did not start: " + readFileText(log));
}

// Blocks until the process has ended, repeating the wait when a signal interrupts it. A pid of 0
// or below is left alone, so a second call is harmless.
void stopProcess(int& pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    pid = -1;
}

int boundSocket(std::uint16_t* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0, which asks the system to pick a port; getsockname then reads which one it
    // was.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (!ok) {
        close(fd);
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    *port = ntohs(address.sin_port);
    return fd;
}

std::string readFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that could not be opened inserts nothing, so the result is empty.
    text << in.rdbuf();
    return text.str();
}

void writeFileText(const fs::path& path, const std::string& text, fs::perms perms)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(path, perms);
}

} // namespace TestSupport
