// One search keystroke in the countries list over the L sample (250 countries, 2,000 cities),
// beside a plain substring scan of the same names in the same run:
// - SearchKeystroke/<n>: CountriesModel.updateContent for a search text (n picks it: "ger",
//   "city 1", "Ö", "zz"), matching names and codes without regard to case and diacritics over the
//   names folded at the first search after a load;
// - SearchIndex: folding every name and code once, as the first search after a load does;
// - PlainSubstringScan: std::string::find of the same text in every raw name and code.
// At the end the program prints each ratio to its baseline.

#include "app/core/LocationServer.h"
#include "app/core/PreservedPreferences.h"
#include "app/locations/CountriesModel.h"
#include "app/locations/LocationRows.h"
#include "app/locations/ZephBPC.h"
#include "bench/support/BaselineReporter.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Servers = ZephBPC::Servers;

constexpr std::array<const char*, 4> texts{"ger", "city 1", "Ö", "zz"};

// The L sample's countries as rows, each with its cities.
const Servers& countries() {
    static const Servers rows = [] {
        const auto document = inventorygen::generateInventory({inventorygen::Size::L});
        Servers list;
        std::map<std::string, ZephBPC::ServerPtr> byCode;
        for (const auto& country : document.at("countries")) {
            const auto code = country.at("country").get<std::string>();
            auto row = std::make_shared<ZephBPC::Server>(
                code, country.at("name").get<std::string>(), ZephBPC::ServerType::Country, code);
            row->servers = Servers{};
            byCode[code] = row;
            list.push_back(row);
        }
        for (const auto& city : document.at("cities")) {
            const auto code = city.at("country").get<std::string>();
            auto row = std::make_shared<ZephBPC::Server>(
                std::to_string(city.at("id").get<std::int64_t>()),
                city.at("name").get<std::string>(), ZephBPC::ServerType::City, code);
            if (auto found = byCode.find(code); found != byCode.end())
                found->second->servers->push_back(row);
        }
        return list;
    }();
    return rows;
}

std::shared_ptr<CountriesModel> loadedModel() {
    auto model = std::make_shared<CountriesModel>(nullptr, nullptr, PreservedPreferences(),
                                                  nullptr);
    model->countriesContent.set(countries());
    model->contentWithCities.set(locationrows::withCities(countries()));
    return model;
}

void SearchKeystroke(benchmark::State& state) {
    auto model = loadedModel();
    model->searching.set(true);
    model->searchingValue.set("x");
    model->updateContent(); // the first search after the load folds the names
    const std::string text = texts[static_cast<std::size_t>(state.range(0))];
    std::size_t shown = 0;
    for (auto _ : state) {
        model->searchingValue.set(text);
        model->updateContent();
        shown = model->content.get()->size();
        model->searchingValue.set("");
    }
    state.counters["rows_shown"] = static_cast<double>(shown);
}
BENCHMARK(SearchKeystroke)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void SearchIndex(benchmark::State& state) {
    const Servers rows = locationrows::withCities(countries());
    for (auto _ : state) {
        LocationSearch search;
        search.index(rows);
        benchmark::DoNotOptimize(search);
    }
}
BENCHMARK(SearchIndex)->Unit(benchmark::kMicrosecond);

void PlainSubstringScan(benchmark::State& state) {
    const Servers rows = locationrows::withCities(countries());
    const std::string text = texts[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        Servers found;
        for (const auto& row : rows)
            if (row->name.find(text) != std::string::npos ||
                row->code.find(text) != std::string::npos)
                found.push_back(row);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(PlainSubstringScan)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The stores the model reads go to a throwaway configuration folder.
    std::string home = (std::filesystem::temp_directory_path() / "search-bench-XXXXXX");
    if (!::mkdtemp(home.data()))
        return 1;
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    benchsupport::BaselineReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    reporter.printRatios({{"SearchKeystroke/0", "PlainSubstringScan/0"},
                          {"SearchKeystroke/1", "PlainSubstringScan/1"},
                          {"SearchKeystroke/2", "PlainSubstringScan/2"},
                          {"SearchKeystroke/3", "PlainSubstringScan/3"}});
    std::filesystem::remove_all(home);
    return 0;
}
