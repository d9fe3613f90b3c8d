// How long the sample inventory takes to produce, as text, per size. The L document (250
// countries, 2000 cities, 8000 data centres) must take well under a second.
#include "tools/inventorygen/InventoryGenerator.h"

#include <benchmark/benchmark.h>

namespace {

// Generating, wrapping and serialising are timed together, as is freeing the text at the end of
// each pass.
void GenerateInventoryText(benchmark::State& state) {
    inventorygen::Options options;
    // The registrations below pass a Size converted to int, so this cast restores the same
    // enumerator.
    options.size = static_cast<inventorygen::Size>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto text =
            platform::json::dump(inventorygen::envelope(inventorygen::generateInventory(options)));
        // Overwritten on each pass, so the counter shows the length of one document, not a sum.
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["document_bytes"] = double(bytes);
}

void ParseInventoryText(benchmark::State& state) {
    inventorygen::Options options;
    options.size = static_cast<inventorygen::Size>(state.range(0));
    // Built before the loop, so only parsing and destroying the parsed result are timed.
    const auto text =
        platform::json::dump(inventorygen::envelope(inventorygen::generateInventory(options)));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::json::parse(text));
    // The total over all passes, from which the library derives bytes per second: 10 passes over
    // 2,000 bytes count as 20,000.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

} // namespace

// The printed name carries the enumerator's integer after "size:", not its letter.
BENCHMARK(GenerateInventoryText)
    ->ArgName("size")
    ->Arg(int(inventorygen::Size::S))
    ->Arg(int(inventorygen::Size::M))
    ->Arg(int(inventorygen::Size::L))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ParseInventoryText)
    ->ArgName("size")
    ->Arg(int(inventorygen::Size::L))
    ->Unit(benchmark::kMillisecond);
