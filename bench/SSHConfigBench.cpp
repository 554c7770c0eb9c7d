// A large ssh configuration (1,000 hosts over ten included files): listing its hosts, which the add-server
// sheet does at every redraw, against asking ssh for one host, which it does when one is chosen. Asking
// ssh for every host instead would cost a thousand of those runs.
#include "setup/sshconfig/SSHConfig.hpp"
#include "support/TempDir.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int files = 10;
constexpr int hostsPerFile = 100;

struct Rig {
    TestSupport::TempDir home;
    std::filesystem::path config = home.write(".ssh/config", "Include config.d/*.conf\nHost *\n  User fallback\n");
    bool written = [this] {
        for (int f = 0; f < files; ++f) {
            std::string text;
            for (int h = 0; h < hostsPerFile; ++h) {
                const std::string name = "host" + std::to_string(f) + "-" + std::to_string(h);
                text += "Host " + name + " " + name + ".lan\n\tHostName 10.0." + std::to_string(f) + "." +
                        std::to_string(h) + "\n\tPort 22" + std::to_string(h % 10) + "\n";
            }
            home.write(".ssh/config.d/" + std::to_string(f) + ".conf", text);
        }
        return setenv("HOME", home.path().c_str(), 1) == 0;
    }();
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

void listHosts(benchmark::State& state)
{
    for (auto _ : state) {
        const auto read = PairKit::readSSHConfig(rig().config);
        if (read.hosts.size() != 2 * files * hostsPerFile) {
            state.SkipWithError("hosts missing");
            break;
        }
    }
}

void resolveOneHost(benchmark::State& state)
{
    const PairKit::SSHHost host{"host9-99"};
    for (auto _ : state) {
        if (PairKit::resolveSSHHost(host, rig().config).port != 229) {
            state.SkipWithError("ssh gave another port");
            break;
        }
    }
}

} // namespace

BENCHMARK(listHosts)->Unit(benchmark::kMillisecond);
BENCHMARK(resolveOneHost)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
