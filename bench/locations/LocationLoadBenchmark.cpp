// The inventory bridge's loads against the library holding the L sample (250 countries, 2,000
// cities), with 20 favourites, 3 recents, a recommended server and a last connection stored.
// Each measures work on the main thread alone (the library's own query runs on its queue and
// is not counted), beside a baseline measured in the same run:
// - CountriesLoad: the countries of "IKEV" with their cities become rows (bundle list read,
//   favourites and recents refreshed, stored copies written, one "FavoritesUpdated" per
//   favourite); baseline: the same rows built from the same answer in a plain vector. The
//   counter answer_release_ms is the main-thread time of releasing the library's answer after
//   the bridge handled it (the library's posted task holds it);
// - CountryQuery / CityQuery: one country or city resolved; baseline: the library's answer to
//   getCountry as it reaches the main thread;
// - CountryPings / CityPings: a latency ordering's answer (new latencies each time) for every
//   country or every city applied to the rows and the stored copies; baseline: the latencies
//   set on the rows found by id in a plain vector.
// At the end the program prints each ratio to its baseline.

#include "app/core/AppPreferences.h"
#include "app/core/EventTracking.h"
#include "app/core/LocationServer.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/locations/ZephBPC.h"
#include "app/locations/ZephBPCManagerAdapter.h"
#include "bench/support/BaselineReporter.h"
#include "bench/support/SilentTracking.h"

#include "ZephBPC/api/ZephBPCManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Executor.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/keychain/SecretStore.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zephcore::ZephCity;
using zephcore::ZephCountry;
using Servers = ZephBPC::Servers;
using platform::SteadyClock;
using platform::Task;

fs::path benchDir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "locations-bench-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// The main thread of the benchmark: tasks the library posts wait until the benchmark's thread
// takes and runs them, so their time can be measured apart from the library's own work.
class HandOverExecutor final : public platform::Executor {
public:
    void post(Task task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        posted_.notify_one();
    }
    std::shared_ptr<platform::Timer> postAfter(SteadyClock::duration, Task task) override {
        post(std::move(task));
        return nullptr;
    }
    std::shared_ptr<platform::Timer> scheduleRepeating(SteadyClock::duration, Task) override {
        return nullptr;
    }
    SteadyClock::time_point now() const override { return SteadyClock::now(); }
    bool isCurrent() const override { return true; }

    // Waits for the next task.
    Task take() {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [&] { return !tasks_.empty(); });
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        return task;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> tasks_;
};

struct Fixture {
    std::shared_ptr<HandOverExecutor> main = std::make_shared<HandOverExecutor>();
    std::shared_ptr<zephbpc::ZephBPCManager> library;
    std::shared_ptr<ZephBPC> bridge;
    std::vector<std::shared_ptr<ZephCountry>> countries; // the library's answer, for baselines
};

// Main-thread time: running the tasks, and releasing them afterwards (a task the library posts
// holds its answer, which is freed there).
struct MainTime {
    double running = 0;
    double releasing = 0;
};

// Runs main-thread tasks until `done`.
MainTime runMainUntil(HandOverExecutor& main, const bool& done) {
    MainTime time;
    while (!done) {
        auto task = main.take();
        const auto start = Clock::now();
        task();
        const auto ran = Clock::now();
        task = nullptr;
        time.running += std::chrono::duration<double>(ran - start).count();
        time.releasing += std::chrono::duration<double>(Clock::now() - ran).count();
    }
    return time;
}

Servers loadRows(Fixture& fixture) {
    Servers rows;
    bool done = false;
    fixture.bridge->getCountriesByProtocol([&](ZephBPC::Result<Servers> result) {
        if (!result)
            std::abort();
        rows = std::move(result).value();
        done = true;
    });
    runMainUntil(*fixture.main, done);
    return rows;
}

// The fixture, once a benchmark has built it.
Fixture* built = nullptr;

Fixture& fixture() {
    static Fixture* const made = [] {
        ::setenv("XDG_CONFIG_HOME", (benchDir() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (benchDir() / "data").c_str(), 1);
        platform::KeychainWrapper::setDefaultStore(
            std::make_shared<platform::InMemorySecretStore>());
        EventTracking::setMainInstance(std::make_shared<benchsupport::SilentTracking>());
        auto* f = built = new Fixture;
        f->library = zephbpc::ZephBPCManager::openOffline({f->main, benchDir() / "library"});
        inventorygen::Options options;
        options.size = inventorygen::Size::L;
        if (!f->library
                 ->storeInventoryDocument(inventorygen::generateInventory(options).dump(), false)
                 .stored())
            std::abort();
        f->bridge = std::make_shared<ZephBPC>(std::make_shared<ZephBPCManagerAdapter>(f->library));
        bool done = false;
        f->library->getCountriesByProtocol(
            [&] {
                auto protocol = std::make_shared<zephcore::ZephProtocol>();
                protocol->protocol = ZephBPC::countriesProtocol;
                return protocol;
            }(),
            [&](auto list, auto) {
                f->countries = list.value_or(decltype(f->countries){});
                done = true;
            });
        runMainUntil(*f->main, done);

        // 20 favourites (10 countries, 10 cities), 3 recents (one also a favourite), the
        // recommended server and a last connection.
        User().setVpnUsername(std::string("bench"));
        const Servers rows = loadRows(*f);
        if (rows.size() < 20)
            std::abort();
        Servers favorites, recents;
        for (std::size_t i = 0; i < 10; ++i) {
            favorites.push_back(rows[i * 7 % rows.size()]);
            favorites.push_back(rows[i * 11 % rows.size()]->servers->front());
        }
        recents = {rows[3], rows[5]->servers->back(), favorites[4]};
        const PreservedPreferences preferences;
        preferences.setFavorites(favorites);
        preferences.setRecents(recents);
        const AppPreferences appPreferences;
        appPreferences.setRecommendedServer(rows[1]);
        appPreferences.setLastConnection(AppPreferences::LastConnection{
            SelectedInterface::Recent, ConnectVia::City, SelectedInterfaceScreen::Dashboard,
            ConnectionInitiatedBy::User, rows[2]->servers->front(), std::string("nas")});
        return f;
    }();
    return *made;
}

void CountriesLoad(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t rows = 0;
    double releasing = 0;
    for (auto _ : state) {
        bool done = false;
        const auto start = Clock::now();
        f.bridge->getCountriesByProtocol([&](ZephBPC::Result<Servers> result) {
            rows = result.ok() ? result.value().size() : 0;
            done = true;
        });
        const double asking = std::chrono::duration<double>(Clock::now() - start).count();
        const MainTime time = runMainUntil(*f.main, done);
        state.SetIterationTime(asking + time.running);
        releasing += time.releasing;
    }
    state.counters["rows"] = double(rows);
    // The library's answer, released on the main thread after the bridge has handled it.
    state.counters["answer_release_ms"] =
        benchmark::Counter(releasing * 1000, benchmark::Counter::kAvgIterations);
}

ZephBPC::ServerPtr plainRow(const ZephCountry& country) {
    auto row = std::make_shared<ZephBPC::Server>(*country.country, *country.name,
                                                 ZephBPC::ServerType::Country, *country.country);
    auto convert = [](const auto& dataCenters) {
        std::vector<ZephBPC::DataCenter> converted;
        for (const auto& dc : dataCenters)
            converted.push_back({dc->dataCenterId, dc->latency, dc->ip, dc->hostname});
        return converted;
    };
    row->dataCenters = convert(country.dataCenters);
    Servers cities;
    for (const auto& city : country.cities) {
        auto cityRow = std::make_shared<ZephBPC::Server>(std::to_string(city->cityId), *city->name,
                                                         ZephBPC::ServerType::City, *city->country);
        cityRow->dataCenters = convert(city->data_centers);
        cities.push_back(std::move(cityRow));
    }
    row->servers = std::move(cities);
    return row;
}

void CountriesRowsInVector(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        const auto start = Clock::now();
        Servers rows;
        for (const auto& country : f.countries)
            rows.push_back(plainRow(*country));
        benchmark::DoNotOptimize(rows);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

template <class Ask> void SingleQuery(benchmark::State& state, Ask ask) {
    Fixture& f = fixture();
    for (auto _ : state) {
        bool done = false;
        const auto start = Clock::now();
        ask(*f.bridge, [&](auto result) {
            if (!result)
                std::abort();
            done = true;
        });
        const double asking = std::chrono::duration<double>(Clock::now() - start).count();
        const MainTime time = runMainUntil(*f.main, done);
        state.SetIterationTime(asking + time.running + time.releasing);
    }
}

void CountryQuery(benchmark::State& state) {
    const ZephBPC::Server row("DE", "Germany", ZephBPC::ServerType::Country, "DE");
    SingleQuery(state, [&](ZephBPC& bridge, auto done) { bridge.getCountry(row, done); });
}

void CityQuery(benchmark::State& state) {
    const ZephBPC::Server row("1500", "City", ZephBPC::ServerType::City, "DE");
    SingleQuery(state, [&](ZephBPC& bridge, auto done) { bridge.getCity(row, done); });
}

// The library's answer handed on as it is, as the main thread receives it.
void AnswerHandedOn(benchmark::State& state) {
    Fixture& f = fixture();
    auto country = std::make_shared<ZephCountry>();
    country->country = "DE";
    for (auto _ : state) {
        bool done = false;
        const auto start = Clock::now();
        f.library->getCountry(country, [&](auto found, auto) {
            benchmark::DoNotOptimize(found);
            done = true;
        });
        const double asking = std::chrono::duration<double>(Clock::now() - start).count();
        const MainTime time = runMainUntil(*f.main, done);
        state.SetIterationTime(asking + time.running + time.releasing);
    }
}

// Every country, or every city, of the loaded rows with a measured latency, in reverse order.
template <class Ordered> std::vector<std::shared_ptr<Ordered>> answerFor(const Servers& rows);

template <> std::vector<std::shared_ptr<ZephCountry>> answerFor<ZephCountry>(const Servers& rows) {
    auto answer = ZephBPC::makeZephCountries(rows);
    std::reverse(answer.begin(), answer.end());
    for (std::size_t i = 0; i < answer.size(); ++i)
        answer[i]->latency = std::int64_t(i + 1);
    return answer;
}

template <> std::vector<std::shared_ptr<ZephCity>> answerFor<ZephCity>(const Servers& rows) {
    auto answer = ZephBPC::makeZephCities(rows);
    std::reverse(answer.begin(), answer.end());
    for (std::size_t i = 0; i < answer.size(); ++i)
        answer[i]->latency = std::int64_t(i + 1);
    return answer;
}

Servers citiesOf(const Servers& countries) {
    Servers cities;
    for (const auto& country : countries)
        cities.insert(cities.end(), country->servers->begin(), country->servers->end());
    return cities;
}

const Servers& pingedRows(bool cities) {
    static const Servers countryRows = loadRows(fixture());
    static const Servers cityRows = citiesOf(countryRows);
    return cities ? cityRows : countryRows;
}

template <class Ordered> void Pings(benchmark::State& state) {
    constexpr bool cities = std::is_same_v<Ordered, ZephCity>;
    const Servers& rows = pingedRows(cities);
    const auto answer = answerFor<Ordered>(rows);
    const auto recommended = AppPreferences().recommendedServer();
    std::int64_t round = 0;
    for (auto _ : state) {
        // Each ordering measures new latencies, so the stored copies are written.
        state.PauseTiming();
        ++round;
        for (const auto& object : answer)
            object->latency += round % 2 ? 1 : -1;
        state.ResumeTiming();
        std::size_t ordered = 0;
        fixture().bridge->applyPingResults(std::optional(answer), rows, recommended,
                                           [&](Servers result) { ordered = result.size(); });
        if (ordered != rows.size())
            std::abort();
    }
    state.counters["rows"] = double(rows.size());
}

template <class Ordered> void PingsInVector(benchmark::State& state) {
    constexpr bool cities = std::is_same_v<Ordered, ZephCity>;
    const Servers& rows = pingedRows(cities);
    const auto answer = answerFor<Ordered>(rows);
    for (auto _ : state) {
        std::unordered_map<std::string, ZephBPC::ServerPtr> byId;
        for (const auto& row : rows)
            byId.emplace(row->id, row);
        Servers ordered;
        for (const auto& object : answer) {
            std::string key;
            if constexpr (cities)
                key = std::to_string(object->cityId);
            else
                key = *object->country;
            if (auto found = byId.find(key); found != byId.end()) {
                if (object->latency != 0)
                    found->second->latency = object->latency;
                ordered.push_back(found->second);
            }
        }
        benchmark::DoNotOptimize(ordered);
    }
}

void CountryPings(benchmark::State& state) {
    Pings<ZephCountry>(state);
}
void CityPings(benchmark::State& state) {
    Pings<ZephCity>(state);
}
void CountryPingsInVector(benchmark::State& state) {
    PingsInVector<ZephCountry>(state);
}
void CityPingsInVector(benchmark::State& state) {
    PingsInVector<ZephCity>(state);
}

BENCHMARK(CountriesLoad)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(CountriesRowsInVector)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(CountryQuery)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(CityQuery)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(AnswerHandedOn)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(CountryPings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CountryPingsInVector)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CityPings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CityPingsInVector)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchsupport::BaselineReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    reporter.printRatios({
        {"CountriesLoad", "CountriesRowsInVector"},
        {"CountryQuery", "AnswerHandedOn"},
        {"CityQuery", "AnswerHandedOn"},
        {"CountryPings", "CountryPingsInVector"},
        {"CityPings", "CityPingsInVector"},
    });
    if (built) { // the library's end closes its database
        built->bridge.reset();
        built->library.reset();
    }
    fs::remove_all(benchDir());
    return 0;
}
