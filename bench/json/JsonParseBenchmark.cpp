// Parsing a wide array of empty objects, as a hostile cloud event or collector batch carries it
// (300,000 of them in 0.9 MB), or a member's request to the helper daemon: the checked parses
// (nesting bounded; the daemon's also refuses repeated keys) against the library's plain parse
// of the same text, in the same run. The goal is the plain parse's time, give or take the
// depth check's one pass over the text, at every width: linear, never quadratic.

#include "bench/support/BaselineReporter.h"
#include "helpertool/HelperRequest.h"
#include "platform/json/Json.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string wideArray(std::int64_t objects) {
    std::string text = "[";
    for (std::int64_t i = 0; i < objects; ++i)
        text += i ? ",{}" : "{}";
    return text + "]";
}

void CheckedParse(benchmark::State& state) {
    const std::string text = wideArray(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::json::parse(text));
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

void PlainParse(benchmark::State& state) {
    const std::string text = wideArray(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

// The daemon reads a frame on its one loop, so its parse must not grow faster than the frame.
void HelperRequestParse(benchmark::State& state) {
    const std::string text = "{\"arguments\":" + wideArray(state.range(0)) + "}";
    for (auto _ : state)
        benchmark::DoNotOptimize(parseHelperRequest(text));
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

BENCHMARK(CheckedParse)->Arg(64000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainParse)->Arg(64000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(HelperRequestParse)->Arg(64000)->Arg(300000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::BaselineReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    reporter.printRatios({{"CheckedParse/64000", "PlainParse/64000"},
                          {"CheckedParse/300000", "PlainParse/300000"},
                          {"CheckedParse/300000", "CheckedParse/64000"},
                          {"HelperRequestParse/300000", "PlainParse/300000"},
                          {"HelperRequestParse/300000", "HelperRequestParse/64000"}});
    return 0;
}
