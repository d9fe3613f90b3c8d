// What decoding a downloaded inventory costs beyond parsing its JSON text: the reply envelope
// with the whole inventory document, by the strict rules, against parsing alone, per sample
// size (S, M, L).
#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/InventoryModel.h"
#include "platform/json/Json.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <benchmark/benchmark.h>

namespace {

std::string replyText(benchmark::State& state) {
    inventorygen::Options options;
    options.size = static_cast<inventorygen::Size>(state.range(0));
    return platform::json::dump(inventorygen::envelope(inventorygen::generateInventory(options)));
}

// Baseline: the JSON text parsed into a document tree, nothing more.
void ParseReply(benchmark::State& state) {
    const auto text = replyText(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::json::parse(text));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// The request path's work: parse, then decode the envelope and its inventory document.
void DecodeReply(benchmark::State& state) {
    const auto text = replyText(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            zephbpc::BPCApiEnvelope<zephbpc::InventoryModel>::fromJson(platform::json::parse(text)));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

} // namespace

BENCHMARK(ParseReply)
    ->ArgName("size")
    ->Arg(int(inventorygen::Size::S))
    ->Arg(int(inventorygen::Size::M))
    ->Arg(int(inventorygen::Size::L))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeReply)
    ->ArgName("size")
    ->Arg(int(inventorygen::Size::S))
    ->Arg(int(inventorygen::Size::M))
    ->Arg(int(inventorygen::Size::L))
    ->Unit(benchmark::kMillisecond);
