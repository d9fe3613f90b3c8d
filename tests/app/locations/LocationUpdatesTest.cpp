#include "app/locations/ZephBPC.h"
#include "tests/app/locations/LocationTestSupport.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace locationtest;

// The three threads that change the lists at once: the VPN engine's adding recents, the main
// thread's favourite buttons and the latency ordering's answers. Each writes back whole lists,
// so without one serialised update their changes overwrite each other.
TEST_F(LocationTest, FavouritesAndRecentsChangedFromThreeThreadsLoseNothing) {
    constexpr int pinged = 4;     // favourites from the start, measured again and again
    constexpr int connected = 80; // cities the engine's thread adds to the recents
    constexpr int toggled = 60;   // of those, marked by the main thread; every third unmarked
    constexpr int rounds = 40;    // orderings of countries and of cities answered
    Servers pingedRows;
    for (int i = 0; i < pinged; ++i)
        pingedRows.push_back(countryRow("P" + std::to_string(i)));
    preferences().setFavorites(pingedRows);

    std::mutex lastListMutex;
    std::vector<std::string> lastPostedList;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        ZephBPC::favoritesUpdatedNotification, [&](const platform::Notification& notification) {
            if (const auto* payload = notification.objectAs<ZephBPC::FavoritesUpdate>()) {
                std::lock_guard lock(lastListMutex);
                lastPostedList = ids(payload->list);
            }
        });

    std::atomic<int> ready{0};
    auto startTogether = [&] {
        ++ready;
        while (ready < 3)
            std::this_thread::yield();
    };
    std::thread engine([&] {
        startTogether();
        auto engineBridge = makeBridge();
        for (int i = 0; i < connected; ++i)
            engineBridge->addToRecents(cityRow(std::to_string(1000 + i)));
    });
    std::thread ordering([&] {
        startTogether();
        auto orderingBridge = makeBridge();
        for (int round = 1; round <= rounds; ++round) {
            std::vector<std::shared_ptr<ZephCountry>> answer;
            for (int i = 0; i < pinged; ++i)
                answer.push_back(country("P" + std::to_string(i), "P", {}, round * 10 + i));
            Servers rows;
            for (int i = 0; i < pinged; ++i)
                rows.push_back(countryRow("P" + std::to_string(i)));
            orderingBridge->applyPingResults(answer, rows, nullptr, [](Servers) {});
            // The cities being connected and marked: their recents and favourites are written.
            std::vector<std::shared_ptr<ZephCity>> cities;
            Servers cityRows;
            for (int i = 0; i < connected; ++i) {
                cities.push_back(city(1000 + i, "C", "DE", round));
                cityRows.push_back(cityRow(std::to_string(1000 + i)));
            }
            orderingBridge->applyPingResults(cities, cityRows, nullptr, [](Servers) {});
        }
    });
    startTogether();
    std::set<std::string> expected;
    for (const auto& row : pingedRows)
        expected.insert(row->id);
    for (int i = 0; i < toggled; ++i) {
        const auto row = cityRow(std::to_string(1000 + i));
        bridge->addFavorite(row, ZephBPC::FavoriteVia::Location);
        expected.insert(row->id);
        if (i % 3 == 0) {
            bridge->removeFavorite(row);
            expected.erase(row->id);
        }
    }
    engine.join();
    ordering.join();

    const auto favorites = preferences().favorites();
    const auto stored = ids(favorites);
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), expected);
    EXPECT_EQ(stored.size(), expected.size()); // no entry twice
    for (const auto& favorite : favorites) {
        if (favorite->id[0] == 'P') {
            EXPECT_EQ(favorite->latency, rounds * 10 + std::stoi(favorite->id.substr(1)))
                << favorite->id;
        }
    }
    EXPECT_EQ(ids(preferences().recents()),
              (std::vector<std::string>{std::to_string(1000 + connected - 1),
                                        std::to_string(1000 + connected - 2),
                                        std::to_string(1000 + connected - 3)}));
    // Observers heard the lists in the order they were stored.
    std::lock_guard lock(lastListMutex);
    EXPECT_EQ(lastPostedList, stored);
}
