// The side panel's rebuild with 200 favourites, 3 recents, a dedicated IP and a recommended
// server stored, as it runs on the main thread after a change notice: the stores read and
// decoded, the rows built and handed to the panel's content (with one observer, as the screen
// has). Baseline, in the same run: decoding the same 200 favourites from the store alone.
// The program prints the ratio at the end.

#include "app/core/AppPreferences.h"
#include "app/core/LocationServer.h"
#include "app/core/MainQueue.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/LeftPanelViewModel.h"
#include "bench/support/BaselineReporter.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/keychain/SecretStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int favoriteCount = 200;

fs::path benchDir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "panels-bench-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

ZephBPC::ServerPtr location(int number, ZephBPC::ServerType type) {
    auto server = std::make_shared<ZephBPC::Server>(
        std::to_string(1000 + number), "Location " + std::to_string(number), type, "DE");
    server->host = "de" + std::to_string(number) + ".example.net";
    server->latency = 20 + number;
    server->favorite = true;
    return server;
}

std::shared_ptr<platform::ManualExecutor> mainQueue() {
    static const auto queue = [] {
        ::setenv("XDG_CONFIG_HOME", (benchDir() / "config").c_str(), 1);
        platform::KeychainWrapper::setDefaultStore(
            std::make_shared<platform::InMemorySecretStore>());
        auto executor = std::make_shared<platform::ManualExecutor>();
        MainQueue::install(executor);
        User().setVpnUsername("bench-user");
        PreservedPreferences preferences;
        ZephBPC::Servers favorites;
        for (int i = 0; i < favoriteCount; ++i)
            favorites.push_back(
                location(i, i % 2 ? ZephBPC::ServerType::City : ZephBPC::ServerType::Country));
        preferences.setFavorites(favorites);
        preferences.setRecents({location(900, ZephBPC::ServerType::City),
                                location(901, ZephBPC::ServerType::Country),
                                location(902, ZephBPC::ServerType::FastestServer)});
        preferences.setDedicatedServer(location(903, ZephBPC::ServerType::DedicatedIp));
        AppPreferences().setRecommendedServer(location(904, ZephBPC::ServerType::City));
        executor->runUntilIdle();
        return executor;
    }();
    return queue;
}

void SidePanelRebuild(benchmark::State& state) {
    const auto queue = mainQueue();
    LeftPanelViewModel model(nullptr, PreservedPreferences(), AppPreferences(), User());
    std::size_t shown = 0;
    auto observation = model.content.observe([&](const auto& rows) { shown = rows.size(); });
    for (auto _ : state) {
        model.refreshContent();
        queue->runUntilIdle();
    }
    if (shown != favoriteCount + 9) // four headers, two stored rows and three recents
        state.SkipWithError("unexpected row count");
}

void FavouritesDecode(benchmark::State& state) {
    mainQueue();
    const PreservedPreferences preferences;
    for (auto _ : state) {
        auto favorites = preferences.favorites();
        benchmark::DoNotOptimize(favorites);
        if (favorites.size() != favoriteCount)
            state.SkipWithError("unexpected favourite count");
    }
}

BENCHMARK(SidePanelRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(FavouritesDecode)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::BaselineReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    reporter.printRatios({{"SidePanelRebuild", "FavouritesDecode"}});
    MainQueue::install(nullptr);
    fs::remove_all(benchDir());
    return 0;
}
