// delay_relay [--delay-ms N] [--events FILE] [--meet N] PORT
//
// A ProxyCommand for ssh in tests and benchmarks: relays standard input to 127.0.0.1:PORT and the answers
// back to standard output, holding every chunk N milliseconds in each direction, as a server across the
// internet would. With --events it appends "open PID" when it starts and "close PID" as soon as its ssh
// is done, so a test can tell whether two connections were ever open at once. With --meet N it waits
// (at most 20 s, then gives up with status 1) until N relays have written "open" to that file, which
// proves those N connections were all under way at the same time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> eventsFd{-1};
char closeEvent[64] = {};

void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Once, from whichever comes first: the end of the relay or the signal handler (only write and _exit).
void recordClose()
{
    const int fd = eventsFd.exchange(-1);
    if (fd >= 0) writeAll(fd, closeEvent, std::strlen(closeEvent));
}

extern "C" void onHangUp(int) // ssh ends its proxy with SIGHUP
{
    recordClose();
    ::_exit(0);
}

std::size_t opensIn(const std::string& path)
{
    std::ifstream in(path);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.starts_with("open ");
    return count;
}

bool meet(const std::string& path, std::size_t relays)
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (opensIn(path) < relays) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int connectLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    return fd;
}

// One direction: chunks read from `from`, each written to `to` once its delay has passed.
struct Direction {
    int from, to;
    std::deque<std::pair<Clock::time_point, std::string>> held = {};
    bool ended = false; // `from` reached its end; `to` is closed once `held` is empty
    bool closed = false;

    void read(Clock::duration delay)
    {
        char buffer[65536];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n > 0) held.emplace_back(Clock::now() + delay, std::string(buffer, static_cast<std::size_t>(n)));
        else if (n == 0 || errno != EINTR) ended = true;
    }

    void deliverDue(bool toSocket)
    {
        while (!held.empty() && held.front().first <= Clock::now()) {
            writeAll(to, held.front().second.data(), held.front().second.size());
            held.pop_front();
        }
        if (ended && held.empty() && !closed) {
            if (toSocket) ::shutdown(to, SHUT_WR);
            else ::close(to);
            closed = true;
        }
    }
};

int relay(int socket, Clock::duration delay)
{
    Direction up{STDIN_FILENO, socket}, down{socket, STDOUT_FILENO};
    while (!down.closed) {
        up.deliverDue(true);
        down.deliverDue(false);
        if (down.closed) break;
        pollfd fds[2];
        nfds_t count = 0;
        for (Direction* d : {&up, &down})
            if (!d->ended) fds[count++] = {d->from, POLLIN, 0};
        int timeout = -1; // until something arrives, unless a held chunk falls due first
        for (Direction* d : {&up, &down}) {
            if (d->held.empty()) continue;
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(d->held.front().first - Clock::now()).count();
            const int due = static_cast<int>(std::max<long>(wait, 0));
            timeout = timeout < 0 ? due : std::min(timeout, due);
        }
        if (::poll(fds, count, timeout) < 0 && errno != EINTR) return 1;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            Direction& d = fds[i].fd == up.from ? up : down;
            d.read(delay);
            if (d.ended && &d == &up) recordClose(); // ssh is done with the connection
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    long delayMs = 0, relays = 0;
    std::string events;
    int i = 1;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        const std::string option = argv[i];
        if (option == "--delay-ms") delayMs = std::strtol(argv[i + 1], nullptr, 10);
        else if (option == "--events") events = argv[i + 1];
        else if (option == "--meet") relays = std::strtol(argv[i + 1], nullptr, 10);
        else break;
    }
    if (i + 1 != argc) {
        std::fprintf(stderr, "usage: delay_relay [--delay-ms N] [--events FILE] [--meet N] PORT\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::strtol(argv[i], nullptr, 10));

    if (!events.empty()) {
        const int fd = ::open(events.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        std::snprintf(closeEvent, sizeof closeEvent, "close %d\n", static_cast<int>(::getpid()));
        const std::string open = "open " + std::to_string(::getpid()) + "\n";
        writeAll(fd, open.data(), open.size());
        eventsFd = fd;
    }
    ::signal(SIGHUP, onHangUp);
    ::signal(SIGTERM, onHangUp);
    ::signal(SIGPIPE, SIG_IGN);
    if (relays > 0 && !meet(events, static_cast<std::size_t>(relays))) {
        std::fprintf(stderr, "delay_relay: fewer than %ld relays met\n", relays);
        recordClose();
        return 1;
    }
    const int socket = connectLoopback(port);
    if (socket < 0) {
        std::fprintf(stderr, "delay_relay: can't connect to 127.0.0.1 port %u\n", port);
        recordClose();
        return 1;
    }
    const int status = relay(socket, std::chrono::milliseconds(delayMs));
    recordClose();
    return status;
}
