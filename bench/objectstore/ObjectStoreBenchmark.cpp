// Upserting 50,000 records through the object store in one transaction, against a plain
// prepared-statement insert of the same rows into the same kind of file (write-ahead log,
// synchronous NORMAL), in the same run. The program prints the ratio of the two (the goal is
// at most 3). Also: overwriting the 50,000 stored records, and reading them all back.

#include "bench/support/BaselineReporter.h"
#include "platform/objectstore/ObjectStore.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>

namespace os = platform::objectstore;

namespace {

// Both sides take their rows from rows(), and every benchmark multiplies its iterations by this
// count, so items per second stay comparable between them.
constexpr int recordCount = 50000;

struct BenchRecord : os::RecordBase<BenchRecord> {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> country;
    double latitude = 0;
    std::int64_t rank = 0;
    bool active = true;

    // Built once and kept for the program's life: openStore hands out its address, so it has to be
    // a static and not a temporary.
    static const os::RecordClass& descriptor() {
        static const os::RecordClass cls = os::describe<BenchRecord>("BenchRecord")
                                               .field("id", &BenchRecord::id)
                                               .field("name", &BenchRecord::name)
                                               .field("country", &BenchRecord::country)
                                               .field("latitude", &BenchRecord::latitude)
                                               .field("rank", &BenchRecord::rank)
                                               .field("active", &BenchRecord::active)
                                               .primaryKey("id")
                                               .build();
        return cls;
    }
};

// Made on the first call and shared by every benchmark. The values depend on the index alone, so
// the store and the raw insert write identical rows on each run.
const std::vector<std::shared_ptr<BenchRecord>>& rows() {
    static const auto made = [] {
        std::vector<std::shared_ptr<BenchRecord>> records;
        for (int i = 0; i < recordCount; ++i) {
            auto r = std::make_shared<BenchRecord>();
            r->id = i;
            r->name = "server-" + std::to_string(i) + ".example.net";
            // Every third record has no country, so nulls are stored too: 0 and 3 have none, 1 and
            // 5 get US, 2 and 4 get GB.
            if (i % 3)
                r->country = i % 2 ? "US" : "GB";
            r->latitude = i * 0.001;
            r->rank = i % 100;
            r->active = i % 7 != 0;
            records.push_back(std::move(r));
        }
        return records;
    }();
    return made;
}

std::filesystem::path benchDir() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "objectstore-bench-XXXXXX");
        // mkdtemp replaces the X's in place, which is why pattern is a mutable string; afterwards
        // it holds the real folder name.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

void removeDatabase(const std::string& name) {
    // The write-ahead log and its shared-memory index go with the main file, so that a new
    // database does not meet a log left by the old one. Removing a file that does not exist is no
    // error.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(benchDir() / (name + suffix));
}

std::unique_ptr<os::ObjectStore> openStore() {
    auto opened =
        os::ObjectStore::open({benchDir(), "store.db", 1, {&BenchRecord::descriptor()}, {}});
    if (!opened.ok())
        std::abort();
    return std::move(opened).value();
}

void addAll(os::ObjectStore& store) {
    // write gives back something that tests true on failure. All the records go into one
    // transaction, as in the raw insert.
    if (store.write([](os::WriteTransaction& tx) { tx.add(rows()); }))
        std::abort();
}

void ObjectStoreUpsert(benchmark::State& state) {
    for (auto _ : state) {
        // Deleting the old file and opening an empty store stay off the clock, so each iteration
        // measures inserts into an empty database.
        state.PauseTiming();
        removeDatabase("store.db");
        auto store = openStore();
        state.ResumeTiming();
        addAll(*store);
        state.PauseTiming();
        // Closed while the clock is stopped, and before the next iteration deletes the files.
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}

void ObjectStoreUpsertExisting(benchmark::State& state) {
    removeDatabase("store.db");
    auto store = openStore();
    // This untimed fill puts every id in the store, so the timed calls below overwrite records and
    // insert none.
    addAll(*store);
    for (auto _ : state)
        addAll(*store);
    state.SetItemsProcessed(state.iterations() * recordCount);
}

void ObjectStoreReadAll(benchmark::State& state) {
    removeDatabase("store.db");
    auto store = openStore();
    addAll(*store);
    for (auto _ : state) {
        auto all = store->objects<BenchRecord>();
        // A short or failed read would look fast, so it ends the program instead of giving a
        // figure.
        if (!all.ok() || all.value().size() != recordCount)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}

// Accepts the success codes of exec, prepare and step alike; anything else prints SQLite's message
// and aborts.
void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void RawPreparedInsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        removeDatabase("raw.db");
        sqlite3* db = nullptr;
        check(db, sqlite3_open((benchDir() / "raw.db").c_str(), &db));
        check(db, sqlite3_exec(db,
                               "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                               "CREATE TABLE records (id INTEGER PRIMARY KEY, name TEXT,"
                               " country TEXT, latitude REAL, rank INTEGER, active INTEGER)",
                               nullptr, nullptr, nullptr));
        state.ResumeTiming();
        // Preparing the statement is timed, but happens once for the 50,000 rows.
        sqlite3_stmt* insert = nullptr;
        check(db, sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?, ?, ?, ?, ?, ?)", -1,
                                     &insert, nullptr));
        // Takes the write lock at once. Without an explicit transaction each insert would commit
        // by itself.
        check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
        for (const auto& r : rows()) {
            sqlite3_bind_int64(insert, 1, r->id);
            // SQLITE_STATIC makes SQLite keep the pointer without copying; the text belongs to
            // rows(), which outlives the statement.
            sqlite3_bind_text(insert, 2, r->name.c_str(), static_cast<int>(r->name.size()),
                              SQLITE_STATIC);
            // Null has to be bound explicitly because sqlite3_reset keeps the bindings: record 3
            // would otherwise be stored with the GB of record 2.
            if (r->country)
                sqlite3_bind_text(insert, 3, r->country->c_str(),
                                  static_cast<int>(r->country->size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(insert, 3);
            sqlite3_bind_double(insert, 4, r->latitude);
            sqlite3_bind_int64(insert, 5, r->rank);
            sqlite3_bind_int64(insert, 6, r->active ? 1 : 0);
            check(db, sqlite3_step(insert));
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insert);
        }
        check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
        // Finalized before the close, since sqlite3_close refuses a connection that still has
        // statements.
        sqlite3_finalize(insert);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}

// Five repetitions each; the ratio compares their medians, which a busy machine disturbs less.
BENCHMARK(ObjectStoreUpsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(RawPreparedInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
// Run without repetitions, as these two have no part in the printed ratio.
BENCHMARK(ObjectStoreUpsertExisting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ObjectStoreReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchsupport::BaselineReporter reporter;
    // On unrecognised arguments no benchmark has run, so the folder, made on first use, does not
    // exist yet.
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    std::filesystem::remove_all(benchDir());
    std::printf("upsert of %d records against a raw prepared insert (goal: at most 3x):\n",
                recordCount);
    // The names must match the registered functions. A pair is skipped when either did not run,
    // for example under a filter.
    reporter.printRatios({{"ObjectStoreUpsert", "RawPreparedInsert"}});
    return 0;
}
