#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

// The console reporter, keeping each benchmark's real time per iteration (its run's, or the
// median of its repetitions) under its name and arguments ("FullStore/2"), so that a program
// can print its measurements beside the baselines measured in the same run.
class BaselineReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || !(median || run.run_type == Run::RT_Iteration))
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            times_[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "measured / baseline  ratio" for each pair of which both ran.
    void printRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
        for (const auto& [measured, baseline] : pairs) {
            const auto a = times_.find(measured);
            const auto b = times_.find(baseline);
            if (a != times_.end() && b != times_.end() && b->second > 0)
                std::printf("%-28s / %-30s %10.1fx\n", measured.c_str(), baseline.c_str(),
                            a->second / b->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

// Runs the program's benchmarks with a BaselineReporter; false on unrecognised arguments.
inline bool runBenchmarks(int& argc, char** argv, BaselineReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

} // namespace benchsupport
