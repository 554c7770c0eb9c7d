// Start of the desktop app until its window is on screen, and its peak memory once started, beside a
// bare Qt window with a tray icon (bench_bare_window, built in the same tree), the runs interleaved
// under one private X server (Xvfb, which has no tray, so the app opens its window at start). The bare
// window draws no text and so never loads a font; the same window with one line of text
// (BM_BareWindowWithTextStart) shows how much of the difference is that.
//
// "On screen" is the moment the program's first top-level window has been mapped and shows its first
// frame; the peak is the process's VmHWM half a second later. The app's starts share
// one fresh HOME: the first creates the server list, the others read it, as on every later start.
//
// Targets: start time app / bare <= 1.3 (medians of real time), as a tray icon <= 1.15, peak RSS app /
// bare <= 1.5 ("peak_MiB"); the window listing 300 servers / 3 servers <= 1.5. The same bounds for ssh's
// password question (BM_AskpassQuestionStart), beside the bare window with text. A filter keystroke among
// 300 servers is measured in ServerListBench.cpp.
//
// On a desktop with a system tray the app starts as an icon only, its window built when first opened.
// The *InTray benchmarks show that start: a second Xvfb with a minimal tray (bench_tray_host, the tests'
// tray), timed until the program's icon has docked, beside the bare window's icon.
// BM_BackgroundStartWaitingForALateTray is the autostart command on a desktop whose tray comes late: the
// CPU time it spends waiting (from /proc, in clock ticks) and how soon its icon docks once the tray is there.
#include "ProcStatus.hpp"
#include "Ratios.hpp"
#include "ServerLists.hpp"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr auto mapDeadline = std::chrono::seconds(20);
constexpr auto settle = std::chrono::milliseconds(500);

// keepFd becomes the child's fd 3; outFd its standard output.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            int keepFd = -1, int outFd = -1)
{
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid > 0) return pid;
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (keepFd == 3) fcntl(keepFd, F_SETFD, 0);
    else if (keepFd >= 0) dup2(keepFd, 3);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

// What a start is timed until, on the X server it runs on.
class StartSignal {
public:
    virtual ~StartSignal() = default;
    virtual const std::string& display() const = 0;
    // Forgets what earlier starts left behind.
    virtual void forgetEarlier() {}
    // False at the deadline.
    virtual bool waitForStart(Clock::time_point deadline) = 0;
    // The error when the signal never came.
    virtual const char* missing() const = 0;
};

// A private Xvfb and a connection that hears every top-level window being mapped: a start ends with
// the program's first window on screen.
class XServer : public StartSignal {
public:
    XServer()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid_ = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24", "-br"}, {}, fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb did not start (is xvfb installed?)");
        display_ = ":" + number;
        connection_ = xcb_connect(display_.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot connect to " + display_);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }

    ~XServer() override
    {
        xcb_disconnect(connection_);
        stop(pid_);
    }

    const std::string& display() const override { return display_; }

    void forgetEarlier() override
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
    }

    // Waits for a top-level, not override-redirect, window to be mapped and then for its first frame:
    // the root is black (-br), and a window shows black until its program has drawn into it. False at
    // the deadline.
    bool waitForStart(Clock::time_point deadline) override
    {
        const auto window = mappedWindow(deadline);
        while (window && Clock::now() < deadline) {
            if (drawn(*window)) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        return false;
    }

    const char* missing() const override { return "no window was shown"; }

private:
    std::optional<xcb_window_t> mappedWindow(Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event == root_ && !map->override_redirect) return map->window;
            }
            pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            poll(&wait, 1, static_cast<int>(std::max<long>(1, left.count())));
        }
        return std::nullopt;
    }

    // Whether any pixel of a small square in the window's middle is no longer black.
    bool drawn(xcb_window_t window)
    {
        constexpr std::uint16_t side = 16;
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &std::free);
        if (!geometry || geometry->width < side || geometry->height < side) return false;
        const auto x = static_cast<std::int16_t>((geometry->width - side) / 2), y = static_cast<std::int16_t>((geometry->height - side) / 2);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, side, side, ~0u), nullptr),
            &std::free);
        if (!image) return false;
        const std::uint8_t* pixels = xcb_get_image_data(image.get());
        const int length = xcb_get_image_data_length(image.get());
        return std::any_of(pixels, pixels + length, [](std::uint8_t byte) { return byte != 0; });
    }

    pid_t pid_ = -1;
    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

XServer& xserver()
{
    static XServer server;
    return server;
}

// The tray on an X server, which prints "docked" for each icon it takes in: a start ends with the
// program's icon in the tray.
class Tray : public StartSignal {
public:
    explicit Tray(std::string display) : display_(std::move(display))
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid_ = spawn({TRAY_HOST_PATH}, {{"DISPLAY", display_}}, -1, fds[1]);
        close(fds[1]);
        lines_ = fds[0];
        if (!waitForLine("ready", Clock::now() + mapDeadline)) throw std::runtime_error("the tray host did not start");
    }

    ~Tray() override
    {
        stop(pid_);
        close(lines_);
    }

    const std::string& display() const override { return display_; }
    bool waitForStart(Clock::time_point deadline) override { return waitForLine("docked", deadline); }
    const char* missing() const override { return "no icon docked in the tray"; }

private:
    bool waitForLine(const std::string& wanted, Clock::time_point deadline)
    {
        std::string line;
        while (Clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd wait{lines_, POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
            char c;
            if (read(lines_, &c, 1) != 1) return false;
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line == wanted) return true;
            line.clear();
        }
        return false;
    }

    std::string display_;
    pid_t pid_ = -1;
    int lines_ = -1;
};

// A second X server with the tray from the start.
Tray& tray()
{
    static XServer server;
    static Tray tray(server.display());
    return tray;
}

double peakMiB(pid_t pid)
{
    return BenchSupport::statusMiB("VmHWM", std::to_string(pid));
}

// A private HOME for the app, removed at exit.
class Home {
public:
    Home()
    {
        char pattern[] = "/tmp/tarnwick-bench-home-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Home() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void measureStart(benchmark::State& state, const std::vector<std::string>& program, StartSignal& signal,
                  const std::vector<std::pair<std::string, std::string>>& extraEnvironment = {},
                  const fs::path& homePath = {})
{
    static const Home ownHome;
    const fs::path& home = homePath.empty() ? ownHome.path() : homePath;
    double peak = 0;
    auto environment = extraEnvironment;
    environment.insert(environment.end(), {{"DISPLAY", signal.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"HOME", home},
                                           {"TARNWICK_PAIR_CONFIG", home / "pair.json"}});
    for (auto _ : state) {
        signal.forgetEarlier();
        const auto start = Clock::now();
        const pid_t pid = spawn(program, environment);
        const bool started = signal.waitForStart(start + mapDeadline);
        const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (started) std::this_thread::sleep_for(settle);
        peak = peakMiB(pid);
        stop(pid);
        if (!started) {
            state.SkipWithError(signal.missing());
            break;
        }
        state.SetIterationTime(elapsed);
    }
    state.counters["peak_MiB"] = peak;
}

// The autostart command on a desktop whose tray comes late: the app starts with no window and waits.
// Counters: the CPU time of its start (the first second) and of three seconds of waiting after it,
// which should be nothing, as the wait is a timer and a watch on the X server and the session bus (run
// the benchmark under dbus-run-session for the latter).
// The time measured is from the tray's start until the app's icon has docked in it.
void BM_BackgroundStartWaitingForALateTray(benchmark::State& state)
{
    static const Home home;
    double startCpu = 0, waitingCpu = 0;
    for (auto _ : state) {
        const XServer server;
        const pid_t pid = spawn({TARNWICK_APP_PATH, "--background"}, {{"DISPLAY", server.display()}, {"QT_QPA_PLATFORM", "xcb"},
                                                                     {"HOME", home.path()}, {"TARNWICK_PAIR_CONFIG", home.path() / "pair.json"}});
        std::this_thread::sleep_for(std::chrono::seconds(1));
        startCpu = BenchSupport::cpuSeconds(std::to_string(pid));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        waitingCpu = BenchSupport::cpuSeconds(std::to_string(pid)) - startCpu;
        const auto trayStart = Clock::now();
        Tray late(server.display());
        const bool docked = late.waitForStart(trayStart + mapDeadline);
        const auto elapsed = std::chrono::duration<double>(Clock::now() - trayStart).count();
        stop(pid);
        if (!docked) {
            state.SkipWithError("the app put no icon in the tray that came late");
            break;
        }
        state.SetIterationTime(elapsed);
    }
    state.counters["start_cpu_ms"] = startCpu * 1000;
    state.counters["waiting_3s_cpu_ms"] = waitingCpu * 1000;
}

void BM_AppStart(benchmark::State& state) { measureStart(state, {TARNWICK_APP_PATH}, xserver()); }
// The window listing 3 servers, and 300 (with as many hosts more in the ssh configuration).
void BM_AppStartWithServers(benchmark::State& state)
{
    const BenchSupport::ServerListHome home(static_cast<int>(state.range(0)));
    measureStart(state, {TARNWICK_APP_PATH}, xserver(), {}, home.path());
}
// ssh asking for a password: the app started as its askpass program until the question is on screen
// (this process plays ssh; the helper is ended unanswered, by a signal, so it never ends its parent).
void BM_AskpassQuestionStart(benchmark::State& state)
{
    static const Home folder;
    measureStart(state, {TARNWICK_APP_PATH, "alice@127.0.0.1's password: "}, xserver(),
                 {{"TARNWICK_PAIR_ASKPASS", folder.path()}, {"TARNWICK_PAIR_SERVER", "web1"}});
}
void BM_BareWindowStart(benchmark::State& state) { measureStart(state, {BARE_WINDOW_PATH}, xserver()); }
void BM_BareWindowWithTextStart(benchmark::State& state) { measureStart(state, {BARE_WINDOW_PATH, "--text"}, xserver()); }
void BM_AppStartInTray(benchmark::State& state) { measureStart(state, {TARNWICK_APP_PATH}, tray()); }
void BM_BareWindowStartInTray(benchmark::State& state) { measureStart(state, {BARE_WINDOW_PATH}, tray()); }

BENCHMARK(BM_AppStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppStartWithServers)->ArgName("servers")->Arg(3)->Arg(300)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowWithTextStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AskpassQuestionStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppStartInTray)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowStartInTray)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackgroundStartWaitingForALateTray)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWithRatios(argc, argv,
                                       {{"BM_AppStart", "BM_BareWindowStart", 1.3},
                                        {"BM_AppStartWithServers/servers:300", "BM_AppStartWithServers/servers:3", 1.5},
                                        {"BM_AppStart", "BM_BareWindowStart", 1.5, "peak_MiB"},
                                        {"BM_AppStart", "BM_BareWindowWithTextStart", 1.3},
                                        {"BM_AppStart", "BM_BareWindowWithTextStart", 1.5, "peak_MiB"},
                                        {"BM_AskpassQuestionStart", "BM_BareWindowWithTextStart", 1.3},
                                        {"BM_AskpassQuestionStart", "BM_BareWindowWithTextStart", 1.5, "peak_MiB"},
                                        {"BM_AppStartInTray", "BM_BareWindowStartInTray", 1.15},
                                        {"BM_AppStartInTray", "BM_BareWindowStartInTray", 1.5, "peak_MiB"}});
}
