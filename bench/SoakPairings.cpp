// Soak: pairings one after another through one process, each a real session on loopback paired by the
// real exchange, with a stand-in setup (the session's `work`) returning a fixed list. After every
// hundred it prints the process's open descriptors, threads, resident memory and heap in use. Each read
// deadline of a connection is a timer that stays queued, holding a few hundred bytes, until it would have
// fired (up to 10 s), even when the connection is long gone: at this rate the heap climbs while they
// pile up. So the run ends with an idle wait past the longest deadline and a last count. It says whether
// descriptors and threads stayed at the figures after the first pairing at every count and the heap came
// back within 1 MiB of it, and exits non-zero when a pairing failed or something grew.
//
//   soak_pairings [COUNT]    COUNT pairings (default 500), figures every 100
#include "ProcStatus.hpp"
#include "SamplePairing.hpp"
#include "connections/Exchange.hpp"
#include "platform/io/SerialQueue.hpp"
#include "session/PairingSession.hpp"

#include <boost/asio/co_spawn.hpp>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

const auto& servers = BenchSupport::sampleServers;
const auto& publicKey = BenchSupport::samplePublicKey;

struct Figures {
    long descriptors = 0;
    long threads = 0;
    double rssMiB = 0;
    double heapMiB = 0;
};

long entriesIn(const char* directory)
{
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
    return count;
}

double rssMiB()
{
    return BenchSupport::statusMiB("VmRSS");
}

// A released session's queue thread may still be finishing its last work: give it a moment to be
// joined (never more than two seconds) before counting.
Figures figures(long settledThreads)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (entriesIn("/proc/self/task") > settledThreads && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return {entriesIn("/proc/self/fd"), entriesIn("/proc/self/task"), rssMiB(),
            static_cast<double>(mallinfo2().uordblks) / (1024 * 1024)};
}

// One pairing: a fresh session, approved as soon as it asks, and the exchange from the device's queue
// with its confirmation given up front. True when both sides ended with the server list.
bool pairOnce(const std::shared_ptr<Platform::SerialQueue>& device)
{
    std::promise<bool> finished;
    auto self = std::make_shared<std::weak_ptr<PairingSession>>();
    auto session = PairingSession::create(
        {.config = {}, .lan = "127.0.0.1", .devices = {}, .work = [](const Pairing::Request&) { return PairKit::SetUpResult{.servers = servers, .keyAdded = {}}; }},
        {.log = [](const std::string&) {},
         .requested = [self](const PairingSession::Approval&) {
             if (auto s = self->lock()) s->approve();
         },
         .finished = [&finished](const PairingSession::Result& result) {
             finished.set_value(result.has_value() && *result == PairingSession::Delivery{servers});
         }});
    *self = session;
    const auto link = session->start("Soak computer");

    auto confirmation = std::make_shared<Pairing::Confirmation>();
    confirmation->confirm();
    std::promise<bool> received;
    device->post([&] {
        boost::asio::co_spawn(device->executor(),
                              Pairing::exchange(link, "Soak phone", publicKey, confirmation, 10.0, 5.0, {}, 5.0),
                              [&](std::exception_ptr error, std::vector<Pairing::Server> list) {
                                  received.set_value(!error && list == servers);
                              });
    });
    const bool deviceOk = received.get_future().get();
    const bool sessionOk = finished.get_future().get();
    return deviceOk && sessionOk;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    if (count < 100) {
        std::fprintf(stderr, "usage: soak_pairings [COUNT of at least 100]\n");
        return 2;
    }
    auto device = Platform::SerialQueue::make("soak-device");
    int failures = 0;
    // One pairing first, so that lazily made process-wide parts (the background pool, OpenSSL's
    // tables) are there before the first count.
    if (!pairOnce(device)) ++failures;
    const long settledThreads = entriesIn("/proc/self/task");
    const Figures start = figures(settledThreads);
    const auto print = [&](const std::string& when, const Figures& now) {
        std::printf("%9s %12ld %8ld %9.1f %9.2f %9d\n", when.c_str(), now.descriptors, now.threads, now.rssMiB, now.heapMiB,
                    failures);
        std::fflush(stdout);
    };
    std::printf("%9s %12s %8s %9s %9s %9s\n", "pairings", "descriptors", "threads", "RSS MiB", "heap MiB", "failures");
    print("first", start);
    bool level = true;
    const auto began = std::chrono::steady_clock::now();
    for (int n = 1; n <= count; ++n) {
        if (!pairOnce(device)) ++failures;
        if (n % 100 != 0) continue;
        const Figures now = figures(settledThreads);
        print(std::to_string(n), now);
        if (now.descriptors > start.descriptors || now.threads > start.threads) level = false;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::this_thread::sleep_for(std::chrono::seconds(11)); // past the longest read deadline (10 s)
    const Figures idle = figures(settledThreads);
    print("idle 11 s", idle);
    if (idle.descriptors > start.descriptors || idle.threads > start.threads || idle.heapMiB > start.heapMiB + 1)
        level = false;
    std::printf("%d pairings in %.1f s (%.1f ms each), %d failed; descriptors, threads and heap %s\n", count, seconds,
                seconds * 1e3 / count, failures, level ? "stayed level" : "GREW");
    return failures == 0 && level ? 0 : 1;
}
