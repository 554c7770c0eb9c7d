// Four remote servers set up side by side against one after the other, on the same real sshd (four
// accounts of their own), alternating in one run: straight over loopback, and through a relay that
// holds every chunk 50 ms each way, as servers across the internet are. Needs root.
#include "Ratios.hpp"

#include "setup/keys/SetUp.hpp"
#include "support/Sshd.hpp"
#include "support/TempDir.hpp"

#include <iostream>

namespace {

constexpr std::size_t servers = 4;

struct Rig {
    std::unique_ptr<TestSupport::Sshd> sshd = TestSupport::Sshd::start(servers);
    TestSupport::TempDir temp;
    std::string phoneLine = TestSupport::Sshd::publicKeyLine(sshd->generatePhoneKey("tarnwick-bench002").string() + ".pub");
    // The text comes from the main login's file, but forgetKeys writes it to each of the extra
    // accounts, the ones the servers here use.
    std::string original = TestSupport::Sshd::authorizedKeys(sshd->login());

    PairConfig config(long delayMs) const
    {
        PairConfig config;
        for (std::size_t i = 0; i < servers; ++i) {
            const auto& account = sshd->extraLogins()[i];
            auto ssh = sshd->sshArgs(TestSupport::Sshd::plainAlias, account);
            // The option goes in front of the last argument, so whatever sshArgs put last stays
            // last. ssh replaces %p with the port. A delay of 0 adds nothing, and the connection
            // goes straight to sshd.
            if (delayMs > 0)
                ssh.insert(ssh.end() - 1, {"-o", "ProxyCommand=" DELAY_RELAY_PATH " --delay-ms " + std::to_string(delayMs) + " %p"});
            config.servers.push_back(PairEntry{.name = "Bench " + std::to_string(i), .ssh = ssh, .user = account.name,
                                               .hosts = std::vector<std::string>{"127.0.0.1"}, .port = sshd->port()});
        }
        return config;
    }

    void forgetKeys() const
    {
        for (const auto& account : sshd->extraLogins()) TestSupport::Sshd::writeAuthorizedKeys(account, original);
    }
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

void BM_FourServers(benchmark::State& state)
{
    Rig& r = rig();
    // For Args({8, 50}), range(0) is 8 jobs and range(1) is a delay of 50 ms.
    const auto jobs = static_cast<std::size_t>(state.range(0));
    const PairConfig config = r.config(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        r.forgetKeys();
        state.ResumeTiming();
        const auto result = PairKit::setUp(Pairing::Request("Bench", r.phoneLine), config, "127.0.0.1", PairKit::Prompting::never(),
                                           r.temp / "devices", [](const std::string&) {}, PairKit::LocalPaths{.home = r.temp / "home"},
                                           jobs);
        // The size is compared first because all_of is true for an empty list.
        const bool allInstalled = result.keyAdded.size() == servers &&
                                  std::ranges::all_of(result.keyAdded, [](bool added) { return added; });
        if (!allInstalled) {
            state.SkipWithError("setUp did not install the key everywhere");
            break;
        }
    }
}

// The argument names become part of the run's name, as in "jobs:8/delay_ms:50", and main's ratios
// look runs up by that text. Real time is used because the work is largely waiting and child
// processes, which this thread's CPU time would miss.
BENCHMARK(BM_FourServers)
    ->ArgNames({"jobs", "delay_ms"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 50})
    ->Args({8, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (const auto reason = TestSupport::Sshd::unavailableReason()) {
        std::cerr << "skipped: " << *reason << "\n";
        return 0;
    }
    // Each ratio is eight jobs over one job at the same delay: medians of 200 ms and 400 ms give
    // 0.50, printed as met, while 240 ms gives 0.60, missed. A missed target does not change the
    // exit status. A name that matches no run has median 0, and its ratio is not printed.
    return BenchSupport::runWithRatios(argc, argv,
                                       {{"BM_FourServers/jobs:8/delay_ms:0", "BM_FourServers/jobs:1/delay_ms:0", 0.55},
                                        {"BM_FourServers/jobs:8/delay_ms:50", "BM_FourServers/jobs:1/delay_ms:50", 0.55}});
}
