// The inventory library's main paths, each beside a baseline measured in the same run:
// - a full store of the S, M and L sample inventories, against a raw SQLite write of the same
//   entities (one row of JSON text per entity, in one transaction);
// - a delta of 10, 100 and 1,000 changes applied to L, against the same number of single-row
//   raw SQLite changes in one transaction;
// - the three queries the application asks (countries by protocol, one country, one city) on
//   L through the facade (queue hop, database read, conversion, answer on the main queue),
//   against the same lookup in memory over the decoded countries.
// At the end the program prints each ratio to its baseline.

#include "ZephBPC/api/ZephBPCManager.h"
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "bench/support/BaselineReporter.h"
#include "ZephBPC/services/InventoryService.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/keychain/SecretStore.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <sqlite3.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using inventorygen::Size;
using platform::json::Json;

fs::path benchDir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "zephbpc-bench-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

const Json& documentOf(Size size) {
    static std::map<Size, Json> documents;
    auto& document = documents[size];
    if (document.is_null()) {
        inventorygen::Options options;
        options.size = size;
        document = inventorygen::generateInventory(options);
    }
    return document;
}

std::shared_ptr<zephbpc::InventoryModel> modelOf(Size size) {
    return zephbpc::InventoryModel::fromJson(documentOf(size));
}

// The library over its database in the bench folder; its main queue is a thread of its own.
zephbpc::ZephBPCManager& library() {
    static const auto manager = [] {
        platform::KeychainWrapper::setDefaultStore(
            std::make_shared<platform::InMemorySecretStore>());
        return zephbpc::ZephBPCManager::openOffline(
            {std::make_shared<platform::SerialQueue>("bench-main"), benchDir() / "library"});
    }();
    return *manager;
}

void storeOrAbort(const std::shared_ptr<zephbpc::InventoryModel>& model) {
    library().sync([&] {
        if (zephbpc::InventoryService::storeFullInventory(model))
            std::abort();
    });
}

std::int64_t entityCount(const Json& document) {
    std::int64_t count = 0;
    for (const auto& [key, value] : document.items())
        if (value.is_array())
            count += static_cast<std::int64_t>(value.size());
    return count;
}

// Raw SQLite: one table of entities, in the same journal mode as the library's file.

void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

sqlite3* openRaw(const std::string& name) {
    sqlite3* db = nullptr;
    check(db, sqlite3_open((benchDir() / name).c_str(), &db));
    check(db, sqlite3_exec(db,
                           "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                           "CREATE TABLE IF NOT EXISTS entities (kind TEXT, key TEXT, json TEXT,"
                           " PRIMARY KEY (kind, key))",
                           nullptr, nullptr, nullptr));
    return db;
}

std::string keyOf(const Json& entity) {
    for (const char* name : {"id", "country", "protocol", "configuration_version", "vpn_username"})
        if (entity.contains(name))
            return entity[name].dump();
    return entity.dump();
}

// Replaces every entity in one transaction.
void rawStore(sqlite3* db, const Json& document) {
    sqlite3_stmt* insert = nullptr;
    check(db, sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO entities VALUES (?, ?, ?)", -1,
                                 &insert, nullptr));
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM entities", nullptr, nullptr, nullptr));
    for (const auto& [kind, list] : document.items()) {
        if (!list.is_array())
            continue;
        for (const auto& entity : list) {
            const std::string key = keyOf(entity);
            const std::string json = entity.dump();
            sqlite3_bind_text(insert, 1, kind.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, json.c_str(), -1, SQLITE_TRANSIENT);
            check(db, sqlite3_step(insert));
            sqlite3_reset(insert);
        }
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_finalize(insert);
}

Size sizeArgument(const benchmark::State& state) {
    return static_cast<Size>(state.range(0));
}

void FullStore(benchmark::State& state) {
    const auto model = modelOf(sizeArgument(state));
    for (auto _ : state)
        storeOrAbort(model);
    state.SetItemsProcessed(state.iterations() * entityCount(documentOf(sizeArgument(state))));
}

void RawSqliteFullStore(benchmark::State& state) {
    const Json& document = documentOf(sizeArgument(state));
    sqlite3* db = openRaw("raw-store.db");
    for (auto _ : state)
        rawStore(db, document);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * entityCount(document));
}

// A delta of about `changes` changes to L: updated countries, deleted cities, added data centres.
inventorygen::DeltaOptions deltaOf(std::int64_t changes) {
    inventorygen::DeltaOptions delta;
    delta.updatedCountries = static_cast<int>(changes * 3 / 10);
    delta.deletedCities = static_cast<int>(changes * 2 / 10);
    delta.addedDataCenters =
        static_cast<int>(changes - delta.updatedCountries - delta.deletedCities);
    delta.timestamp = 1700003600;
    return delta;
}

inventorygen::Options largeOptions() {
    inventorygen::Options options;
    options.size = Size::L;
    return options;
}

void DeltaApply(benchmark::State& state) {
    const auto delta = zephbpc::InventoryModel::fromJson(
        inventorygen::generateDelta(largeOptions(), deltaOf(state.range(0))));
    const auto large = modelOf(Size::L);
    for (auto _ : state) {
        state.PauseTiming();
        storeOrAbort(large);
        state.ResumeTiming();
        library().sync([&] { zephbpc::InventoryService::applyDeltaInventory(delta); });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RawSqliteDelta(benchmark::State& state) {
    const Json delta = inventorygen::generateDelta(largeOptions(), deltaOf(state.range(0)));
    sqlite3* db = openRaw("raw-delta.db");
    for (auto _ : state) {
        state.PauseTiming();
        rawStore(db, documentOf(Size::L));
        state.ResumeTiming();
        sqlite3_stmt* change = nullptr;
        check(db, sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO entities VALUES (?, ?, ?)", -1,
                                     &change, nullptr));
        sqlite3_stmt* remove = nullptr;
        check(db, sqlite3_prepare_v2(db, "DELETE FROM entities WHERE kind = ? AND key = ?", -1,
                                     &remove, nullptr));
        check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
        for (const auto& [kind, list] : delta.items()) {
            if (!list.is_array())
                continue;
            for (const auto& entity : list) {
                sqlite3_stmt* statement = entity.value("deleted", false) ? remove : change;
                const std::string key = keyOf(entity);
                const std::string json = entity.dump();
                sqlite3_bind_text(statement, 1, kind.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(statement, 2, key.c_str(), -1, SQLITE_TRANSIENT);
                if (statement == change)
                    sqlite3_bind_text(statement, 3, json.c_str(), -1, SQLITE_TRANSIENT);
                check(db, sqlite3_step(statement));
                sqlite3_reset(statement);
            }
        }
        check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
        sqlite3_finalize(change);
        sqlite3_finalize(remove);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Queries on L.

void storeLargeOnce() {
    static const bool stored = [] {
        storeOrAbort(modelOf(Size::L));
        return true;
    }();
    (void)stored;
}

template <class Ask> void awaitAnswer(Ask ask) {
    std::promise<bool> answered;
    ask([&](auto result, zephbpc::ZephExceptionPtr error) {
        answered.set_value(bool(result) && !error);
    });
    if (!answered.get_future().get())
        std::abort();
}

std::shared_ptr<zephcore::ZephProtocol> udp() {
    auto protocol = std::make_shared<zephcore::ZephProtocol>();
    protocol->protocol = "UDP";
    return protocol;
}

void QueryCountriesByProtocol(benchmark::State& state) {
    storeLargeOnce();
    for (auto _ : state)
        awaitAnswer([](auto done) { library().getCountriesByProtocol(udp(), done); });
}

void QueryCountry(benchmark::State& state) {
    storeLargeOnce();
    auto country = std::make_shared<zephcore::ZephCountry>();
    country->country = "de";
    for (auto _ : state)
        awaitAnswer([&](auto done) { library().getCountry(country, done); });
}

void QueryCity(benchmark::State& state) {
    storeLargeOnce();
    auto city = std::make_shared<zephcore::ZephCity>();
    city->cityId = 1500;
    for (auto _ : state)
        awaitAnswer([&](auto done) { library().getCity(city, done); });
}

// The countries of L as core models, read once through the library.
const std::vector<std::shared_ptr<zephcore::ZephCountry>>& largeCountries() {
    static const auto countries = [] {
        storeLargeOnce();
        using Countries = std::vector<std::shared_ptr<zephcore::ZephCountry>>;
        std::promise<Countries> loaded;
        library().getCountries(
            [&](auto list, auto) { loaded.set_value(list.value_or(Countries{})); });
        return loaded.get_future().get();
    }();
    return countries;
}

void InMemoryCountriesByProtocol(benchmark::State& state) {
    const auto& countries = largeCountries();
    for (auto _ : state) {
        std::vector<std::shared_ptr<zephcore::ZephCountry>> found;
        for (const auto& country : countries)
            for (const auto& link : country->countryProtocolDns)
                if (link->protocols && link->protocols->protocol == "UDP") {
                    found.push_back(country);
                    break;
                }
        benchmark::DoNotOptimize(found);
    }
}

void InMemoryCountry(benchmark::State& state) {
    const auto& countries = largeCountries();
    for (auto _ : state) {
        auto found = std::find_if(countries.begin(), countries.end(),
                                  [](const auto& c) { return c->country == "DE"; });
        benchmark::DoNotOptimize(found);
    }
}

void InMemoryCity(benchmark::State& state) {
    const auto& countries = largeCountries();
    for (auto _ : state) {
        std::shared_ptr<zephcore::ZephCity> found;
        for (const auto& country : countries)
            for (const auto& city : country->cities)
                if (city->cityId == 1500)
                    found = city;
        benchmark::DoNotOptimize(found);
    }
}

constexpr int S = static_cast<int>(Size::S);
constexpr int M = static_cast<int>(Size::M);
constexpr int L = static_cast<int>(Size::L);

BENCHMARK(FullStore)->Arg(S)->Arg(M)->Arg(L)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawSqliteFullStore)->Arg(S)->Arg(M)->Arg(L)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DeltaApply)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawSqliteDelta)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(QueryCountriesByProtocol)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(InMemoryCountriesByProtocol)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(QueryCountry)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(InMemoryCountry)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(QueryCity)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(InMemoryCity)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchsupport::BaselineReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    reporter.printRatios({
        {"FullStore/0", "RawSqliteFullStore/0"},
        {"FullStore/1", "RawSqliteFullStore/1"},
        {"FullStore/2", "RawSqliteFullStore/2"},
        {"DeltaApply/10", "RawSqliteDelta/10"},
        {"DeltaApply/100", "RawSqliteDelta/100"},
        {"DeltaApply/1000", "RawSqliteDelta/1000"},
        {"QueryCountriesByProtocol", "InMemoryCountriesByProtocol"},
        {"QueryCountry", "InMemoryCountry"},
        {"QueryCity", "InMemoryCity"},
    });
    std::printf("(sizes: 0 = S, 1 = M, 2 = L)\n");
    zephbpc::DatabaseHelper::closeDatabase();
    fs::remove_all(benchDir());
    return 0;
}
