// One genuine pairing through a whole session on loopback (the real exchange with its confirmation
// given up front, a stand-in setup returning a fixed list, approval as soon as it is asked for), timed
// from the device's start until both sides have their outcome; quiet, and under a flood of junk.
//
// The flood: 199 junk connection attempts (garbage lines, oversize lines, slow byte-by-byte lines and
// silence, in turn) from 3 lanes that each keep one junk connection in the handshake and open the next
// as soon as the session has dropped the last. The session lets 4 into the handshake at a time and 200
// in all, so 3 lanes leave the genuine device its place, and 199 junk plus the genuine one never end the
// session. The genuine device starts once 100 junk connections have been opened, with the flood in full
// swing; its claim then closes the junk in flight and the port, and the lanes stop at the first
// refused attempt. Silent and slow junk hold their place for junkSeconds (0.3 s here, 10 s in the
// application), which only changes how long one iteration's flood lasts.
//
// Quietly, the device arrives 200 ms after the listener opened, as at a session that has been waiting
// for it ("quiet_median_ms"), and also at once ("quiet_at_once_median_ms"), when every thread is still
// warm: on this machine an idle thread's wake-up can cost a millisecond or more, as much as the pairing.
//
// Targets: genuine pairing time flooded / quiet (medians) <= 1.5 ("ratio"; against the warm start,
// "ratio_to_at_once"); peak memory growth of the process over the run <= 32 MiB ("peak_growth_MiB":
// VmHWM at the end less VmRSS at the start, with the peak reset first).
#include "ProcStatus.hpp"
#include "SamplePairing.hpp"
#include "connections/Exchange.hpp"
#include "platform/io/SerialQueue.hpp"
#include "session/PairingSession.hpp"
#include "support/Loopback.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;
using TestSupport::RawSocket;

constexpr int junkTotal = 199;
constexpr int lanes = 3;
constexpr int genuineStartsAfter = 100;
constexpr double junkSeconds = 0.3;
constexpr auto quietWait = std::chrono::milliseconds(200);

const auto& servers = BenchSupport::sampleServers;
const auto& publicKey = BenchSupport::samplePublicKey;

// ---- memory -----------------------------------------------------------------------------------------

using BenchSupport::statusKiB;

// Makes VmHWM start again from the current resident size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// ---- junk -------------------------------------------------------------------------------------------

// Waits up to `seconds` for the other end to close (or reset) the stream; true when it did.
bool closedWithin(const RawSocket& socket, double seconds)
{
    pollfd entry{socket.fd(), POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
    char byte;
    return ::recv(socket.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

void sendIgnoringReset(RawSocket& socket, std::string_view bytes)
{
    try {
        socket.send(bytes);
    } catch (const std::system_error&) {
        // the session closed it first
    }
}

// One junk connection of the given kind, held until the session drops it. False when the port refused.
bool junkConnection(std::uint16_t port, int kind)
{
    auto socket = RawSocket::connectTo(port);
    if (!socket.valid()) return false;
    const double patience = junkSeconds + 5;
    switch (kind % 4) {
    case 0: // garbage
        sendIgnoringReset(socket, "\x16\x03\x01 not a hello at all {]\n");
        break;
    case 1: // a line far over the handshake limit
        sendIgnoringReset(socket, std::string(64 * 1024, 'A'));
        break;
    case 2: { // a plausible hello, one byte every 2 ms, never finished
        const std::string hello = R"({"commit":"davo4bn3hLH5HyMHZ4qvLzglTy2d8gdEPeuxHOPGQ60","m":"rMVNnXp5JIb3hj_IrPE","t":"hello","v":3)";
        for (std::size_t i = 0;; i = (i + 1) % hello.size()) {
            sendIgnoringReset(socket, hello.substr(i, 1));
            if (closedWithin(socket, 0.002)) return true;
        }
    }
    default: // silence
        break;
    }
    closedWithin(socket, patience);
    return true;
}

struct Flood {
    std::atomic<int> opened = 0;    // junk connections the port took
    std::atomic<int> attempts = 0;  // junk attempts handed out, at most junkTotal
    std::atomic<int> refused = 0;   // attempts after the port closed
    std::vector<std::jthread> threads;

    void start(std::uint16_t port)
    {
        for (int lane = 0; lane < lanes; ++lane) {
            threads.emplace_back([this, port] {
                for (int n; (n = attempts.fetch_add(1)) < junkTotal;) {
                    if (!junkConnection(port, n)) {
                        refused.fetch_add(1);
                        return;
                    }
                    opened.fetch_add(1);
                    opened.notify_all();
                }
            });
        }
    }

    void waitForOpened(int count)
    {
        for (int now = opened.load(); now < count; now = opened.load()) opened.wait(now);
    }
};

// ---- one pairing ------------------------------------------------------------------------------------

struct Timed {
    double seconds = 0;
    double keysSeconds = 0; // until the device had its matching code (connect, hello, claim, key, reveal)
    bool ok = false;
};

enum class Arrival { atOnce, afterWaiting, underFlood };

Timed pairOnce(Arrival arrival, Flood* flood = nullptr)
{
    std::promise<PairingSession::Result> finished;
    auto self = std::make_shared<std::weak_ptr<PairingSession>>();
    auto session = PairingSession::create(
        {.config = {}, .lan = "127.0.0.1", .devices = {}, .junkSeconds = junkSeconds,
         .work = [](const Pairing::Request&) { return PairKit::SetUpResult{.servers = servers, .keyAdded = {}}; }},
        {.log = [](const std::string&) {},
         .requested = [self](const PairingSession::Approval&) {
             if (auto s = self->lock()) s->approve();
         },
         .finished = [&finished](const PairingSession::Result& result) { finished.set_value(result); }});
    *self = session;
    const auto link = session->start("Bench Mac");

    const bool flooded = arrival == Arrival::underFlood;
    if (flooded) {
        flood->start(link.port);
        flood->waitForOpened(genuineStartsAfter);
    } else if (arrival == Arrival::afterWaiting) {
        std::this_thread::sleep_for(quietWait); // the session waits for its device (see the top)
    }

    auto confirmation = std::make_shared<Pairing::Confirmation>();
    confirmation->confirm();
    auto device = Platform::SerialQueue::make("device");
    std::promise<std::size_t> received;
    std::promise<Clock::time_point> keys;
    const auto began = Clock::now();
    device->post([&] {
        boost::asio::co_spawn(device->executor(),
                              Pairing::exchange(link, "Anna's iPhone", publicKey, confirmation, 10.0, 5.0,
                                                {.codeReady = [&](std::string) { keys.set_value(Clock::now()); },
                                                 .replyReady = {}},
                                                5.0),
                              [&](std::exception_ptr error, std::vector<Pairing::Server> list) {
                                  if (error)
                                      received.set_exception(error);
                                  else
                                      received.set_value(list.size());
                              });
    });
    Timed result;
    try {
        const auto count = received.get_future().get();
        const auto outcome = finished.get_future().get();
        result.seconds = std::chrono::duration<double>(Clock::now() - began).count();
        result.keysSeconds = std::chrono::duration<double>(keys.get_future().get() - began).count();
        result.ok = count == servers.size() && outcome.has_value();
    } catch (const std::exception&) {
        result.ok = false;
    }
    if (flooded) flood->threads.clear(); // joins the lanes
    return result;
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each iteration pairs three times in fresh sessions, quietly (at once, and after waiting) and under the
// flood, so that all figures see the same load from the rest of the machine. The iteration's time is
// the flooded pairing's.
void BM_GenuinePairing(benchmark::State& state)
{
    resetPeak();
    const double rssBefore = statusKiB("VmRSS");
    std::vector<double> atOnce, waited, flooded, waitedKeys, floodedKeys;
    double opened = 0, refused = 0;
    for (auto _ : state) {
        Flood flood;
        const auto warm = pairOnce(Arrival::atOnce);
        const auto calm = pairOnce(Arrival::afterWaiting);
        const auto stormy = pairOnce(Arrival::underFlood, &flood);
        if (!warm.ok || !calm.ok || !stormy.ok) {
            state.SkipWithError("a genuine pairing did not succeed");
            break;
        }
        state.SetIterationTime(stormy.seconds);
        atOnce.push_back(warm.seconds);
        waited.push_back(calm.seconds);
        flooded.push_back(stormy.seconds);
        waitedKeys.push_back(calm.keysSeconds);
        floodedKeys.push_back(stormy.keysSeconds);
        opened += flood.opened.load();
        refused += flood.refused.load();
    }
    const double iterations = std::max<double>(1, static_cast<double>(flooded.size()));
    state.counters["quiet_at_once_median_ms"] = median(atOnce) * 1e3;
    state.counters["quiet_median_ms"] = median(waited) * 1e3;
    state.counters["flooded_median_ms"] = median(flooded) * 1e3;
    state.counters["quiet_keys_median_ms"] = median(waitedKeys) * 1e3;
    state.counters["flooded_keys_median_ms"] = median(floodedKeys) * 1e3;
    state.counters["flooded_max_ms"] = flooded.empty() ? 0 : *std::max_element(flooded.begin(), flooded.end()) * 1e3;
    if (median(waited) > 0) state.counters["ratio"] = median(flooded) / median(waited);
    if (median(atOnce) > 0) state.counters["ratio_to_at_once"] = median(flooded) / median(atOnce);
    state.counters["peak_growth_MiB"] = (statusKiB("VmHWM") - rssBefore) / 1024;
    state.counters["junk_opened"] = opened / iterations;
    state.counters["junk_refused_after_claim"] = refused / iterations;
}
BENCHMARK(BM_GenuinePairing)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
