// The inventory library's main paths, each beside a baseline measured in the same run:
// - a full store of the S, M and L sample inventories, against raw prepared inserts of exactly
//   the rows the library stores (read back from its file), into the same tables and indexes,
//   in one transaction (goal for L: at most 3x);
// - a delta of 10, 100 and 1,000 changes applied to L, against the same row changes (the rows
//   the delta deleted, added and changed in the library's file) made raw in one transaction
//   (goal for 1,000: at most 0.2 s and 3x);
// - the application's six location queries on L through the facade (queue hop, lookup, answer
//   on the main queue) once the read model is built (goal: at most 2 ms each), against the same
//   lookup in memory over the decoded countries, and the read model's build on L (goal: at
//   most 50 ms).
// The store and the delta run in alternating pairs with their raw baselines (library, raw; raw,
// library; ...): measured one after the other, minutes apart, the two met different load, disk
// write-back and processor clocks, and the ratio of one run could be half that of another.
// Beside the wall time each round takes the processor time of the thread that did the work, user
// and system apart. On a loaded machine both sides spend part of their wall time waiting for a
// processor (a third of it and more at a load of 20 on 8 cores), which adds about as much to the
// baseline as to the library and pulls the wall-time ratio towards 1: one reason why one run's
// ratio could be half another's on a quiet machine. The processor times show the work itself;
// they too vary with the load (shared caches and cores), less than the wall time.
// At the end the program prints each ratio to its baseline. bench_zephbpc_footprint measures
// memory and start-up.

#include "ZephBPC/api/ZephBPCManager.h"
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/Database.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/services/InventoryService.h"
#include "bench/support/AlternatingPair.h"
#include "bench/support/BaselineReporter.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/keychain/SecretStore.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <variant>
#include <vector>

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

// Raw SQLite over exactly the rows the library stores: its file's tables read back whole.

void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// Processor time of the calling thread, in seconds.
struct ThreadTimes {
    double user = 0, system = 0;
};

ThreadTimes threadTimes() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Runs `work` on the calling thread: its wall time, and its user and system time added to
// `spent`.
double timed(std::vector<ThreadTimes>& spent, const std::function<void()>& work) {
    const ThreadTimes before = threadTimes();
    const double seconds = benchsupport::secondsOf(work);
    const ThreadTimes after = threadTimes();
    spent.push_back({after.user - before.user, after.system - before.system});
    return seconds;
}

// The same, on the library's queue.
double timedOnLibraryQueue(std::vector<ThreadTimes>& spent, const std::function<void()>& work) {
    double seconds = 0;
    library().sync([&] { seconds = timed(spent, work); });
    return seconds;
}

using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;
using Row = std::vector<Cell>;

struct Table {
    std::string name;
    std::size_t columns = 0;
    std::vector<std::size_t> key; // primary-key columns
    std::vector<Row> rows;
};

struct Snapshot {
    std::vector<std::string> schema; // CREATE statements of tables, then indexes
    std::vector<Table> tables;
    std::size_t rowCount() const {
        std::size_t count = 0;
        for (const auto& table : tables)
            count += table.rows.size();
        return count;
    }
};

Cell cellOf(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    default:
        return std::monostate{};
    }
}

void bindCell(sqlite3_stmt* statement, int index, const Cell& cell) {
    if (auto* i = std::get_if<std::int64_t>(&cell))
        sqlite3_bind_int64(statement, index, *i);
    else if (auto* d = std::get_if<double>(&cell))
        sqlite3_bind_double(statement, index, *d);
    else if (auto* t = std::get_if<std::string>(&cell))
        sqlite3_bind_text(statement, index, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(statement, index);
}

std::string sqlName(const std::string& name) {
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Every table of the library's file with its rows, and its schema.
Snapshot snapshotOfLibrary() {
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(zephbpc::DatabaseHelper::databaseFilePath().c_str(), &db,
                              SQLITE_OPEN_READONLY, nullptr));
    Snapshot snapshot;
    sqlite3_stmt* schema = nullptr;
    check(db, sqlite3_prepare_v2(db,
                                 "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL"
                                 " AND name NOT LIKE 'sqlite_%' ORDER BY type = 'index', rowid",
                                 -1, &schema, nullptr));
    while (sqlite3_step(schema) == SQLITE_ROW) {
        snapshot.schema.push_back(reinterpret_cast<const char*>(sqlite3_column_text(schema, 2)));
        if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(schema, 0))) == "table")
            snapshot.tables.push_back(
                {reinterpret_cast<const char*>(sqlite3_column_text(schema, 1)), 0, {}, {}});
    }
    sqlite3_finalize(schema);
    for (Table& table : snapshot.tables) {
        sqlite3_stmt* info = nullptr;
        check(db, sqlite3_prepare_v2(db, ("PRAGMA table_info(" + sqlName(table.name) + ")").c_str(),
                                     -1, &info, nullptr));
        std::vector<std::pair<int, std::size_t>> key;
        while (sqlite3_step(info) == SQLITE_ROW) {
            if (const int pk = sqlite3_column_int(info, 5))
                key.emplace_back(pk, table.columns);
            ++table.columns;
        }
        sqlite3_finalize(info);
        std::sort(key.begin(), key.end());
        for (const auto& [order, column] : key)
            table.key.push_back(column);
        sqlite3_stmt* rows = nullptr;
        check(db, sqlite3_prepare_v2(db, ("SELECT * FROM " + sqlName(table.name)).c_str(), -1,
                                     &rows, nullptr));
        while (sqlite3_step(rows) == SQLITE_ROW) {
            Row row;
            for (std::size_t c = 0; c < table.columns; ++c)
                row.push_back(cellOf(rows, static_cast<int>(c)));
            table.rows.push_back(std::move(row));
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return snapshot;
}

// A file of the same tables and indexes, in the library's journal mode.
sqlite3* openRaw(const std::string& name, const Snapshot& like) {
    fs::remove(benchDir() / name);
    sqlite3* db = nullptr;
    check(db, sqlite3_open((benchDir() / name).c_str(), &db));
    check(db, sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr,
                           nullptr, nullptr));
    for (const auto& statement : like.schema)
        check(db, sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr));
    return db;
}

std::string insertSql(const Table& table, const char* verb) {
    std::string sql = std::string(verb) + " INTO " + sqlName(table.name) + " VALUES (";
    for (std::size_t c = 0; c < table.columns; ++c)
        sql += c ? ", ?" : "?";
    return sql + ")";
}

void insertRows(sqlite3* db, const Table& table, const std::vector<Row>& rows, const char* verb) {
    if (rows.empty())
        return;
    sqlite3_stmt* insert = nullptr;
    check(db, sqlite3_prepare_v2(db, insertSql(table, verb).c_str(), -1, &insert, nullptr));
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c)
            bindCell(insert, static_cast<int>(c) + 1, row[c]);
        check(db, sqlite3_step(insert));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

// Replaces every row in one transaction.
void rawStore(sqlite3* db, const Snapshot& snapshot) {
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    for (const Table& table : snapshot.tables) {
        check(db, sqlite3_exec(db, ("DELETE FROM " + sqlName(table.name)).c_str(), nullptr, nullptr,
                               nullptr));
        insertRows(db, table, table.rows, "INSERT");
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// The row changes between two snapshots of one schema: per table, the keys of the rows gone and
// the rows added or changed.
struct TableChanges {
    const Table* table;
    std::vector<Row> deletedKeys;
    std::vector<Row> written;
};

Row keyOf(const Table& table, const Row& row) {
    Row key;
    for (std::size_t column : table.key)
        key.push_back(row[column]);
    return key;
}

std::vector<TableChanges> changesBetween(const Snapshot& before, const Snapshot& after) {
    std::vector<TableChanges> changes;
    for (std::size_t t = 0; t < after.tables.size(); ++t) {
        const Table& old = before.tables[t];
        const Table& now = after.tables[t];
        std::map<Row, const Row*> oldRows, newRows;
        for (const Row& row : old.rows)
            oldRows.emplace(keyOf(old, row), &row);
        for (const Row& row : now.rows)
            newRows.emplace(keyOf(now, row), &row);
        TableChanges table{&now, {}, {}};
        for (const auto& [key, row] : oldRows)
            if (!newRows.count(key))
                table.deletedKeys.push_back(key);
        for (const auto& [key, row] : newRows)
            if (auto found = oldRows.find(key); found == oldRows.end() || *found->second != *row)
                table.written.push_back(*row);
        changes.push_back(std::move(table));
    }
    return changes;
}

std::size_t changedRows(const std::vector<TableChanges>& changes) {
    std::size_t count = 0;
    for (const auto& table : changes)
        count += table.deletedKeys.size() + table.written.size();
    return count;
}

void rawApply(sqlite3* db, const std::vector<TableChanges>& changes) {
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    for (const TableChanges& table : changes) {
        if (!table.deletedKeys.empty()) {
            // Keys by column position: look the names up once.
            sqlite3_stmt* info = nullptr;
            check(db, sqlite3_prepare_v2(
                          db, ("PRAGMA table_info(" + sqlName(table.table->name) + ")").c_str(), -1,
                          &info, nullptr));
            std::vector<std::string> names;
            while (sqlite3_step(info) == SQLITE_ROW)
                names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
            sqlite3_finalize(info);
            std::string sql = "DELETE FROM " + sqlName(table.table->name) + " WHERE ";
            for (std::size_t k = 0; k < table.table->key.size(); ++k)
                sql += std::string(k ? " AND " : "") + sqlName(names[table.table->key[k]]) + " = ?";
            sqlite3_stmt* remove = nullptr;
            check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &remove, nullptr));
            for (const Row& key : table.deletedKeys) {
                for (std::size_t k = 0; k < key.size(); ++k)
                    bindCell(remove, static_cast<int>(k) + 1, key[k]);
                check(db, sqlite3_step(remove));
                sqlite3_reset(remove);
            }
            sqlite3_finalize(remove);
        }
        insertRows(db, *table.table, table.written, "INSERT OR REPLACE");
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// Rounds of each alternating pair: a store of L takes about half a second.
constexpr int storeRounds = 7;
constexpr int deltaRounds = 7;

Size sizeArgument(const benchmark::State& state) {
    return static_cast<Size>(state.range(0));
}

// The rows the library stores for a size, read back from its file once.
const Snapshot& storedRows(Size size) {
    static std::map<Size, Snapshot> snapshots;
    auto& snapshot = snapshots[size];
    if (snapshot.tables.empty()) {
        storeOrAbort(modelOf(size));
        library().sync([&] { snapshot = snapshotOfLibrary(); });
    }
    return snapshot;
}

// The medians of an alternating pair: wall, user and system seconds of the library and of raw.
struct PairMedians {
    double wall = 0, user = 0, system = 0;
    double rawWall = 0, rawUser = 0, rawSystem = 0;
};

// Ratios of the alternating pairs, by benchmark name, printed at the end.
std::map<std::string, PairMedians> pairMedians;

double medianOf(const std::vector<ThreadTimes>& times, double ThreadTimes::*field) {
    std::vector<double> values;
    for (const auto& each : times)
        values.push_back(each.*field);
    return benchsupport::median(values);
}

void reportPair(benchmark::State& state, const std::string& name,
                const benchsupport::PairSamples& samples, const std::vector<ThreadTimes>& library,
                const std::vector<ThreadTimes>& raw) {
    const double measured = benchsupport::median(samples.measured);
    const double baseline = benchsupport::median(samples.baseline);
    state.SetIterationTime(measured);
    state.counters["raw_ms"] = baseline * 1e3;
    state.counters["ratio"] = baseline > 0 ? measured / baseline : 0;
    pairMedians[name] = {
        measured, medianOf(library, &ThreadTimes::user), medianOf(library, &ThreadTimes::system),
        baseline, medianOf(raw, &ThreadTimes::user),     medianOf(raw, &ThreadTimes::system)};
}

// A full store by the library against the same rows stored raw, in alternating order.
void FullStoreVsRaw(benchmark::State& state) {
    const auto model = modelOf(sizeArgument(state));
    const Snapshot& rows = storedRows(sizeArgument(state));
    sqlite3* db = openRaw("raw-store.db", rows);
    for (auto _ : state) {
        std::vector<ThreadTimes> libraryTimes, rawTimes;
        const auto samples = benchsupport::alternate(
            storeRounds,
            [&] {
                return timedOnLibraryQueue(libraryTimes, [&] {
                    if (zephbpc::InventoryService::storeFullInventory(model))
                        std::abort();
                });
            },
            [&] { return timed(rawTimes, [&] { rawStore(db, rows); }); });
        reportPair(state, "FullStore/" + std::to_string(state.range(0)), samples, libraryTimes,
                   rawTimes);
    }
    sqlite3_close(db);
    state.counters["rows"] = static_cast<double>(rows.rowCount());
    state.SetItemsProcessed(state.iterations() * entityCount(documentOf(sizeArgument(state))));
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

std::shared_ptr<zephbpc::InventoryModel> deltaModel(std::int64_t changes) {
    return zephbpc::InventoryModel::fromJson(
        inventorygen::generateDelta(largeOptions(), deltaOf(changes)));
}

void applyOrAbort(const std::shared_ptr<zephbpc::InventoryModel>& delta) {
    library().sync([&] {
        if (zephbpc::InventoryService::applyDeltaInventory(delta))
            std::abort();
    });
}

// The row changes the library made for the delta, made raw in one transaction. Both snapshots
// come from one store: values a store generates (record ids) differ between two stores of the
// same document, and such rows are no change of the delta.
// Each round stores L first (not timed), by the library or raw.
void DeltaVsRaw(benchmark::State& state) {
    const auto delta = deltaModel(state.range(0));
    const auto large = modelOf(Size::L);
    Snapshot before, after;
    storeOrAbort(large);
    library().sync([&] { before = snapshotOfLibrary(); });
    applyOrAbort(delta);
    library().sync([&] { after = snapshotOfLibrary(); });
    const auto changes = changesBetween(before, after);
    sqlite3* db = openRaw("raw-delta.db", before);
    for (auto _ : state) {
        std::vector<ThreadTimes> libraryTimes, rawTimes;
        const auto samples = benchsupport::alternate(
            deltaRounds,
            [&] {
                storeOrAbort(large);
                return timedOnLibraryQueue(libraryTimes, [&] {
                    if (zephbpc::InventoryService::applyDeltaInventory(delta))
                        std::abort();
                });
            },
            [&] {
                rawStore(db, before);
                return timed(rawTimes, [&] { rawApply(db, changes); });
            });
        reportPair(state, "DeltaApply/" + std::to_string(state.range(0)), samples, libraryTimes,
                   rawTimes);
    }
    sqlite3_close(db);
    state.counters["rows"] = static_cast<double>(changedRows(changes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Queries on L, once the read model is built.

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
    protocol->protocol = "udp";
    return protocol;
}

std::shared_ptr<zephcore::ZephCountry> germany() {
    auto country = std::make_shared<zephcore::ZephCountry>();
    country->country = "de";
    return country;
}

template <class Ask> void timeQuery(benchmark::State& state, Ask ask) {
    storeLargeOnce();
    awaitAnswer(ask); // builds the read model
    for (auto _ : state)
        awaitAnswer(ask);
}

void QueryCountriesByProtocol(benchmark::State& state) {
    timeQuery(state, [](auto done) { library().getCountriesByProtocol(udp(), done); });
}

void QueryCountries(benchmark::State& state) {
    timeQuery(state, [](auto done) { library().getCountries(done); });
}

void QueryCountry(benchmark::State& state) {
    timeQuery(state, [](auto done) { library().getCountry(germany(), done); });
}

void QueryCity(benchmark::State& state) {
    auto city = std::make_shared<zephcore::ZephCity>();
    city->cityId = 1500;
    timeQuery(state, [&](auto done) { library().getCity(city, done); });
}

void QueryCitiesByCountry(benchmark::State& state) {
    timeQuery(state, [](auto done) { library().getCitiesByCountry(germany(), done); });
}

void QueryCitiesByProtocol(benchmark::State& state) {
    timeQuery(state, [](auto done) { library().getCitiesByProtocol(udp(), done); });
}

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Building the read model of L (after a change made it stale). Beside the wall time, the CPU
// time of the build on the library's queue ("cpu_ms"), which other load on the machine
// inflates far less.
void ReadModelBuild(benchmark::State& state) {
    storeLargeOnce();
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        library().sync([] {
            zephbpc::DatabaseHelper::databaseInstance()->write(
                [](zephbpc::DatabaseTransaction& tx) { tx.setMetadata("bench", "stale"); });
        });
        state.ResumeTiming();
        library().sync([&] {
            const double start = threadCpuMs();
            if (!zephbpc::DatabaseHelper::databaseInstance()->locations())
                std::abort();
            cpuMs += threadCpuMs() - start;
        });
    }
    state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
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

BENCHMARK(FullStoreVsRaw)
    ->Arg(S)
    ->Arg(M)
    ->Arg(L)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(DeltaVsRaw)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(QueryCountriesByProtocol)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(InMemoryCountriesByProtocol)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(QueryCountries)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(QueryCountry)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(InMemoryCountry)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(QueryCity)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(InMemoryCity)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(QueryCitiesByCountry)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(QueryCitiesByProtocol)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ReadModelBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchsupport::BaselineReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nmedians of alternating pairs, load %s\n", benchsupport::loadAverage().c_str());
    std::printf("%-16s %22s %22s %22s\n", "", "wall ms (ratio)", "user ms (ratio)",
                "system ms (ratio)");
    const auto cell = [](double measured, double baseline) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f / %.1f (%.1fx)", measured * 1e3, baseline * 1e3,
                      baseline > 0 ? measured / baseline : 0.0);
        return std::string(text);
    };
    for (const auto& [name, m] : pairMedians)
        std::printf("%-16s %22s %22s %22s\n", name.c_str(), cell(m.wall, m.rawWall).c_str(),
                    cell(m.user, m.rawUser).c_str(), cell(m.system, m.rawSystem).c_str());
    std::printf("(library / raw; the wall ratio is the goal's)\n");
    reporter.printRatios({
        {"QueryCountriesByProtocol", "InMemoryCountriesByProtocol"},
        {"QueryCountry", "InMemoryCountry"},
        {"QueryCity", "InMemoryCity"},
    });
    std::printf("goals: FullStore/2 <= 3x; DeltaApply/1000 <= 3x and <= 200 ms; each Query* <= "
                "2 ms; ReadModelBuild <= 50 ms\n");
    std::printf("(sizes: 0 = S, 1 = M, 2 = L)\n");
    zephbpc::DatabaseHelper::closeDatabase();
    fs::remove_all(benchDir());
    return 0;
}
