#pragma once

// A benchmark main that also prints the ratios the targets are stated in. Timings on a shared machine
// drift by tens of percent within seconds, so by default every benchmark runs nine times, the runs
// of all benchmarks interleaved at random, and each ratio divides the medians of real time (or of a
// counter the benchmarks report, such as a peak memory figure).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace BenchSupport {

// Whether a run measured anything. Benchmark 1.8 replaced the flag `error_occurred` with `skipped` (an
// error or a skip by the benchmark itself); the run's own fields say which library this is.
template <class Run>
bool measured(const Run& run)
{
    if constexpr (requires { run.skipped; }) {
        return !run.skipped;
    } else {
        return !run.error_occurred;
    }
}

struct Ratio {
    std::string numerator;   // a benchmark's name with its arguments, e.g. "BM_LoopbackPairing/same_queue:0"
    std::string denominator;
    double target;           // the ratio must not exceed this
    std::string counter{};   // compare this counter's medians instead of real time
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // In colour only on a terminal.
    explicit RatioReporter(std::vector<Ratio> ratios)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), ratios_(std::move(ratios))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (!measured(run)) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            record(nameOf(run), run, seconds);
            for (const auto& [counter, value] : run.counters) record(nameOf(run) + "[" + counter + "]", run, value);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& ratio : ratios_) {
            const std::string suffix = ratio.counter.empty() ? "" : "[" + ratio.counter + "]";
            const std::string numerator = ratio.numerator + suffix, denominator = ratio.denominator + suffix;
            const double top = median(numerator), bottom = median(denominator);
            if (top <= 0 || bottom <= 0) continue;
            std::printf("%s / %s = %.2f (target at most %.2f: %s)\n", numerator.c_str(), denominator.c_str(),
                        top / bottom, ratio.target, top / bottom <= ratio.target ? "met" : "missed");
        }
    }

private:
    struct Timing {
        std::vector<double> samples;
        double median = 0;
    };

    void record(const std::string& name, const Run& run, double value)
    {
        auto& timing = timings_[name];
        if (run.run_type == Run::RT_Iteration) timing.samples.push_back(value);
        else if (run.aggregate_name == "median") timing.median = value;
    }

    static std::string nameOf(const Run& run)
    {
        return run.run_name.args.empty() ? run.run_name.function_name
                                         : run.run_name.function_name + "/" + run.run_name.args;
    }

    double median(const std::string& name)
    {
        auto found = timings_.find(name);
        if (found == timings_.end()) return 0;
        auto& timing = found->second;
        if (timing.median > 0 || timing.samples.empty()) return timing.median;
        auto middle = timing.samples.begin() + static_cast<std::ptrdiff_t>(timing.samples.size() / 2);
        std::nth_element(timing.samples.begin(), middle, timing.samples.end());
        return *middle;
    }

    std::vector<Ratio> ratios_;
    std::map<std::string, Timing> timings_;
};

// Flags given on the command line come after the defaults and so win over them.
inline int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios)
{
    std::vector<char*> arguments{argv[0]};
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char minimumTime[] = "--benchmark_min_time=0.2";
    arguments.insert(arguments.end(), {repetitions, interleaving, minimumTime});
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchSupport
