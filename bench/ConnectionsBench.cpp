// One full pairing over loopback TCP per iteration: the initiator exchange (its own connection and
// queue) against a responder connection on a session-like queue, replying at once (no server setup).
// Compare with BM_Handshake of bench_handshake, the same pairing in memory; the target for
// BM_LoopbackPairing / BM_Handshake is at most 2.0. The wall time swings with the machine's load, since
// each pairing wakes threads a dozen times; process_cpu_us (every thread, kernel included) is the
// steadier figure.
#include "connections/Exchange.hpp"
#include "connections/ResponderConnection.hpp"
#include "platform/SerialQueue.hpp"
#include "platform/Tcp.hpp"
#include "protocol/Codes.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>

#include <algorithm>
#include <future>

#include <sys/resource.h>

namespace {

using namespace Pairing;

const Response response{{Server{.name = "Build box", .hosts = {"192.168.1.20", "build.example"}, .port = 22,
                                .username = "anna",
                                .hostKeys = {"SHA256:B80oONpevGp6+uZG44bfso/cYPyjUbNewF+3AdxOPLM"}}}};
const std::string publicKey = "ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBIChFHtTD6yfmJ6Pq"
                              "+cv4sIZxwvcP3qmRbqDpkJjwxJ7LBH2T0PV7YZ7psNBHWTum0xNcnlUDSIZvEu6Ou58DxI= tarnwick-00000001";

// The Mac's side: every accepted connection is claimed, answered and held until acknowledged.
class Mac {
public:
    Mac()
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
    const Platform::Bytes& code() const { return code_; }
    // Set before each pairing; fulfilled with the held event.
    std::promise<HeldEvent> held;

private:
    void serve(std::shared_ptr<Platform::TcpConnection> tcp)
    {
        auto connection = ResponderConnection::create(tcp, code_, Kind::mac, queue_);
        connection->start(10.0, {.claim = [] { return true; },
                                 .opened = [this, connection](Request) {
                                     connection->hold([this, connection](HeldEvent event) {
                                         connection->cancel();
                                         held.set_value(event);
                                     });
                                     connection->reply(response, [](bool) {});
                                 },
                                 .failed = [connection] { connection->cancel(); }});
    }

    std::shared_ptr<Platform::SerialQueue> queue_ = Platform::SerialQueue::make("tarnwick-pair");
    std::shared_ptr<Platform::TcpListener> listener_;
    Platform::Bytes code_ = Pairing::random(32);
};

double processCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_LoopbackPairing(benchmark::State& state)
{
    Mac mac;
    const Link link{.host = "127.0.0.1", .port = mac.port(), .code = mac.code(), .name = "Mac", .kind = Kind::mac};
    auto confirmation = std::make_shared<Confirmation>();
    confirmation->confirm();
    auto device = Platform::SerialQueue::make("device");

    const double cpuBefore = processCPUSeconds();
    for (auto _ : state) {
        mac.held = {};
        auto acknowledged = mac.held.get_future();
        std::promise<std::size_t> servers;
        device->post([&] {
            boost::asio::co_spawn(device->executor(),
                                  exchange(link, "Anna's iPhone", publicKey, confirmation, 10.0, 10.0, {}),
                                  [&](std::exception_ptr error, std::vector<Server> list) {
                                      if (error)
                                          servers.set_exception(error);
                                      else
                                          servers.set_value(list.size());
                                  });
        });
        if (servers.get_future().get() != 1 || acknowledged.get() != HeldEvent::acknowledged) {
            state.SkipWithError("the pairing did not complete");
            break;
        }
    }
    state.counters["pairings"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // All threads together (both sides, the kernel's share included), comparable with BM_Handshake's CPU time.
    state.counters["process_cpu_us"] =
        (processCPUSeconds() - cpuBefore) * 1e6 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_LoopbackPairing)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
