// One full pairing over loopback TCP per iteration: the initiator exchange, run as a task on the
// phone's queue, against a responder connection that replies at once (no server setup). The target for
// BM_LoopbackPairing / BM_InMemoryPairing (the same pairing with both roles in memory) is at most 2.0.
//
// same_queue:0 gives the Mac its own queue, as in the application: each line then also wakes the
// other thread. same_queue:1 serves both sides from one queue, which leaves the network path alone.
// The time is taken on the two sides' own threads (see pairOverLoopback); iteration_us is the whole
// iteration as the benchmark's thread sees it, and process_cpu_us counts every thread, the kernel's
// share included.
#include "InMemoryPairing.hpp"
#include "Ratios.hpp"
#include "connections/Exchange.hpp"
#include "connections/ResponderConnection.hpp"
#include "platform/io/SerialQueue.hpp"
#include "platform/io/Tcp.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>

#include <sys/resource.h>

namespace {

using namespace Pairing;
using BenchSupport::PairingInputs;

// The Mac's side: every accepted connection is claimed, answered and held until acknowledged.
class Mac {
public:
    Mac(std::shared_ptr<Platform::SerialQueue> queue, const PairingInputs& inputs)
        : queue_(std::move(queue)), inputs_(inputs)
    {
        listener_ = Platform::TcpListener::create(queue_, "127.0.0.1");
        listener_->setNewConnectionHandler([this](std::shared_ptr<Platform::TcpConnection> tcp) { serve(tcp); });
        listener_->start();
    }

    ~Mac()
    {
        std::promise<void> stopped;
        queue_->post([&] {
            listener_->cancel();
            stopped.set_value();
        });
        stopped.get_future().wait();
    }

    std::uint16_t port() const { return listener_->port(); }
    // Set before each pairing; called with the held event.
    std::function<void(HeldEvent)> held;

private:
    void serve(std::shared_ptr<Platform::TcpConnection> tcp)
    {
        auto connection = ResponderConnection::create(tcp, inputs_.code, Kind::mac, queue_);
        connection->start(10.0, {.claim = [] { return true; },
                                 .opened = [this, connection](Request) {
                                     connection->hold([this, connection](HeldEvent event) {
                                         connection->cancel();
                                         held(event);
                                     });
                                     connection->reply(inputs_.response, [](bool) {});
                                 },
                                 .failed = [connection] { connection->cancel(); }});
    }

    std::shared_ptr<Platform::SerialQueue> queue_;
    const PairingInputs& inputs_;
    std::shared_ptr<Platform::TcpListener> listener_;
};

double processCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One pairing: its duration, from the phone's first step until the phone has its servers and the Mac its
// acknowledgement, whichever comes last; nothing if it failed. Timed on the two sides' own threads, so
// that handing the work to them and the result back (the benchmark's own overhead) is left out.
std::optional<double> pairOverLoopback(Mac& mac, const Link& link, const PairingInputs& in,
                                       Platform::SerialQueue& phone, const std::shared_ptr<const Confirmation>& confirmation)
{
    using Clock = std::chrono::steady_clock;
    struct Outcome {
        std::promise<std::optional<double>> paired;
        Clock::time_point start;
        std::atomic<int> outstanding = 2;
        std::atomic<bool> ok = true;
    };
    auto outcome = std::make_shared<Outcome>();
    // The side that settles last sees the start: the phone wrote it before its own settling.
    auto settle = [outcome](bool success) {
        if (!success) outcome->ok = false;
        if (outcome->outstanding.fetch_sub(1) != 1) return;
        const std::chrono::duration<double> took = Clock::now() - outcome->start;
        outcome->paired.set_value(outcome->ok ? std::optional(took.count()) : std::nullopt);
    };
    mac.held = [settle](HeldEvent event) { settle(event == HeldEvent::acknowledged); };
    phone.post([&, outcome] {
        outcome->start = Clock::now();
        boost::asio::co_spawn(phone.executor(),
                              exchange(link, in.request.device, in.request.publicKey, confirmation, 10.0, 10.0, {}),
                              [settle](std::exception_ptr error, std::vector<Server> servers) {
                                  settle(!error && servers.size() == 1);
                              });
    });
    return outcome->paired.get_future().get();
}

// Both sides, each on its queue as in the application.
struct Sides {
    explicit Sides(bool sameQueue)
        : phone(Platform::SerialQueue::make("phone")),
          mac(sameQueue ? phone : Platform::SerialQueue::make("tarnwick-pair"), in),
          link{.host = "127.0.0.1", .port = mac.port(), .code = in.code, .name = "Mac", .kind = Kind::mac}
    {
        confirmation->confirm();
    }

    std::optional<double> pair() { return pairOverLoopback(mac, link, in, *phone, confirmation); }

    const PairingInputs in;
    std::shared_ptr<Platform::SerialQueue> phone;
    Mac mac;
    const Link link;
    std::shared_ptr<Confirmation> confirmation = std::make_shared<Confirmation>();
};

void BM_LoopbackPairing(benchmark::State& state)
{
    Sides sides(state.range(0) != 0);
    // Untimed pairings first, so that the timed ones do not pay for the first use of new threads. The
    // run stays far shorter than the guarding time-outs, none of which fires during it.
    for (int warmUp = 0; warmUp < 20; ++warmUp) sides.pair();

    const double cpuBefore = processCPUSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto seconds = sides.pair();
        if (!seconds) {
            state.SkipWithError("the pairing did not complete");
            break;
        }
        state.SetIterationTime(*seconds);
    }
    const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["pairings"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["process_cpu_us"] = (processCPUSeconds() - cpuBefore) * 1e6 / iterations;
    // The whole iteration, the benchmark's handing over to the phone's queue and back included.
    const std::chrono::duration<double, std::micro> wall = std::chrono::steady_clock::now() - wallBefore;
    state.counters["iteration_us"] = wall.count() / iterations;
}
BENCHMARK(BM_LoopbackPairing)->ArgName("same_queue")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_InMemoryPairing(benchmark::State& state)
{
    const PairingInputs in;
    for (auto _ : state) BenchSupport::pairInMemory(in);
}
BENCHMARK(BM_InMemoryPairing)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWithRatios(argc, argv,
                                       {{"BM_LoopbackPairing/same_queue:0", "BM_InMemoryPairing", 2.0},
                                        {"BM_LoopbackPairing/same_queue:1", "BM_InMemoryPairing", 2.0}});
}
