// One remote server set up through our single ssh run, against ssh-copy-id installing the same key on the
// same real sshd. Both alternate within one run (random interleaving of repetitions). Needs root.
#include "setup/keys/SetUp.hpp"
#include "setup/run/Runner.hpp"
#include "support/Sshd.hpp"
#include "support/TempDir.hpp"

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

// Members are built in the order they are declared, and later ones use earlier ones: sshd
// generates the key, and phoneLine is read from that key's .pub file. Keep the order when adding a
// member.
struct Rig {
    std::unique_ptr<TestSupport::Sshd> sshd = TestSupport::Sshd::start();
    TestSupport::TempDir temp;
    std::filesystem::path phoneKey = sshd->generatePhoneKey("tarnwick-bench001");
    std::string phoneLine = TestSupport::Sshd::publicKeyLine(phoneKey.string() + ".pub");
    // Read once, before either benchmark writes the file; resetAuthorizedKeys puts this text back
    // ahead of each iteration.
    std::string original = TestSupport::Sshd::authorizedKeys(sshd->login());
    // ssh-copy-id keeps its scratch files under $HOME/.ssh; give it a private one.
    bool privateHome = [this] {
        std::filesystem::create_directories(temp / "home/.ssh");
        return setenv("HOME", (temp / "home").c_str(), 1) == 0;
    }();

    void resetAuthorizedKeys() const
    {
        TestSupport::Sshd::writeAuthorizedKeys(sshd->login(), original);
    }
};

Rig& rig()
{
    // Built at the first call, which comes from inside a benchmark, so main can still turn back
    // before an sshd is started.
    static Rig instance;
    return instance;
}

void setUpOneServer(benchmark::State& state)
{
    Rig& r = rig();
    const PairConfig config{{PairEntry{.name = "Bench", .ssh = r.sshd->sshArgs(TestSupport::Sshd::plainAlias),
                                       .user = r.sshd->login().name, .hosts = std::vector<std::string>{"127.0.0.1"},
                                       .port = r.sshd->port()}}};
    for (auto _ : state) {
        state.PauseTiming();
        // Otherwise the key from the previous iteration would still be there and the next one
        // would not measure an installation. The pause keeps this rewrite out of the figure.
        r.resetAuthorizedKeys();
        state.ResumeTiming();
        const auto setup = PairKit::setUp(Pairing::Request("Bench", r.phoneLine), config, "127.0.0.1", PairKit::Prompting::never(),
                                          r.temp / "devices", [](const std::string&) {});
        // One server is configured, so the answer must be exactly one true; an empty list fails as
        // well as a false.
        if (setup.keyAdded != std::vector<bool>{true}) {
            state.SkipWithError("setUp did not install the key");
            break;
        }
    }
}

void sshCopyId(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        r.resetAuthorizedKeys();
        state.ResumeTiming();
        // BatchMode makes ssh fail instead of asking for a password, so a login problem shows up
        // in the status below rather than as a hang.
        const auto result = PairKit::run("/usr/bin/ssh-copy-id", {"-i", r.phoneKey.string() + ".pub", "-F",
                                                                  r.sshd->clientConfig().string(), "-o", "BatchMode=yes",
                                                                  TestSupport::Sshd::plainAlias});
        if (result.status != 0) {
            state.SkipWithError(("ssh-copy-id failed: " + result.error).c_str());
            break;
        }
    }
}

BENCHMARK(setUpOneServer)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK(sshCopyId)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    if (const auto reason = TestSupport::Sshd::unavailableReason()) {
        std::cerr << "skipped: " << *reason << "\n";
        return 0;
    }
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Coming last, this wins over the same flag given on the command line. args holds only a
    // pointer into the string, which must therefore outlive Initialize.
    args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
