// What turning a whole inventory document into the core framework's local data model costs, per
// sample size (S, M, L: about 1x, 3x and 10x the references). Every reference is resolved
// through an index, so the time should grow with the document, not with its square; the L
// document should convert in well under 100 ms.
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/services/LocalDataModelConversion.h"
#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <benchmark/benchmark.h>

namespace {

void MakeLocalDataModel(benchmark::State& state) {
    inventorygen::Options options;
    options.size = static_cast<inventorygen::Size>(state.range(0));
    const auto document =
        zephbpc::InventoryModel::fromJson(inventorygen::generateInventory(options));
    std::size_t links = 0;
    for (auto _ : state) {
        auto model = zephbpc::LocalDataModelConversion::makeLocalDataModel(document.get());
        links = 0;
        for (const auto& country : model->countries)
            links += country->countryProtocolDns.size() + country->dataCenters.size();
        for (const auto& city : model->cities)
            links += city->cityProtocolDns.size() + city->data_centers.size();
        benchmark::DoNotOptimize(model);
    }
    state.counters["countries"] = double(document->countries->size());
    state.counters["cities"] = double(document->cities->size());
    state.counters["links"] = double(links);
}

} // namespace

BENCHMARK(MakeLocalDataModel)
    ->ArgName("size")
    ->Arg(int(inventorygen::Size::S))
    ->Arg(int(inventorygen::Size::M))
    ->Arg(int(inventorygen::Size::L))
    ->Unit(benchmark::kMillisecond);
