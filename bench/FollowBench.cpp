// How soon the app's model shows a server list another program wrote (the target: within a second),
// and what one locked edit of the list costs. The real model, files and watch.
#include "setup/edits/ServerListEdit.hpp"
#include "setup/list/ConfigFile.hpp"
#include "support/TempDir.hpp"
#include "support/model/ManualMainQueue.hpp"
#include "support/model/TestSystem.hpp"

#include "model/PairModel.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

PairKit::NewServer server(const std::string& alias)
{
    return {.host = {.alias = alias}, .name = alias, .user = "bench", .addresses = alias};
}

// From the other program's edit until the model lists the new server.
void BM_ChangeElsewhereShown(benchmark::State& state)
{
    TestSupport::TempDir dir;
    dir.write("pair.json", R"({"servers":[]})");
    auto system = std::make_shared<TestSupport::TestSystem>(dir.path());
    system->followFiles = true;
    auto queue = std::make_shared<TestSupport::ManualMainQueue>();
    auto model = PairModel::create(queue, system);
    int added = 0;
    for (auto _ : state) {
        const std::string alias = "host" + std::to_string(added++);
        const auto start = std::chrono::steady_clock::now();
        PairKit::editServerList(system->config, PairKit::adding(server(alias)));
        const bool shown = queue->drainUntil([&] { return PairKit::hasServerNamed(model->config(), alias); }, 5);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!shown) {
            state.SkipWithError("never shown");
            break;
        }
    }
}

// One add and one remove of a list of 100 servers, each under the lock, read and written whole.
void BM_LockedEdit(benchmark::State& state)
{
    TestSupport::TempDir dir;
    PairConfig list;
    for (int i = 0; i < 100; ++i) list.servers.push_back({.name = "server" + std::to_string(i)});
    PairKit::saveConfig(list, dir / "pair.json");
    for (auto _ : state) {
        PairKit::editServerList(dir / "pair.json", PairKit::adding(server("extra")));
        PairKit::editServerList(dir / "pair.json", PairKit::removing("extra"));
    }
}

} // namespace

BENCHMARK(BM_ChangeElsewhereShown)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockedEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
