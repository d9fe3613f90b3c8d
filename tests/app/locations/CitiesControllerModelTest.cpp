/*
 * Checks the list of one country's cities: its order with ping on and off, its favourite marks,
 * its search and the alerts after a failed connect. A test stores the settings it starts from,
 * makes a model over three fixed rows, and runs the fixture's queue where results arrive later
 * than the call. Events, alerts and redraws are then read back from what the fixture recorded.
 */
#include "app/account/SwitchAccountModel.h"
#include "app/locations/CitiesControllerModel.h"
#include "app/locations/LocationNotifications.h"
#include "app/locations/ZephBPC.h"
#include "tests/app/locations/LocationListTestSupport.h"

using namespace locationtest;

namespace {

class CitiesControllerModelTest : public LocationListTest {
protected:
    // Puts the rows and the country straight into the model, so no load has to run first. The
    // observers are registered here because several tests act on the model only through
    // notifications or the stored favourites.
    std::shared_ptr<CitiesControllerModel> makeModel(Servers cities) {
        auto model = std::make_shared<CitiesControllerModel>(zeph, bridge, preferences(),
                                                             bridge->eventTracker, environment());
        model->delegate = &delegate;
        model->registerObservers();
        model->content.set(std::move(cities));
        model->countryName.set(std::string("Germany"));
        return model;
    }

    // Berlin (40 ms), Frankfurt (20 ms) and a row whose id the ordering can't take.
    static Servers germanCities() {
        auto berlin = cityRow("1001");
        berlin->dataCenters = {{11, 0, {}, {}}};
        auto frankfurt = cityRow("1002");
        frankfurt->dataCenters = {{12, 0, {}, {}}};
        auto other = cityRow("x-3");
        // By name this row would come first, so a list that still ends with x-3 has not been
        // sorted by name.
        other->name = "Aachen";
        return {berlin, frankfurt, other};
    }
};

} // namespace

TEST_F(CitiesControllerModelTest, PingOffSortsByNameAndNeverOrders) {
    preferences().setEnablePing(false);
    auto model = makeModel(germanCities());
    EXPECT_EQ(model->sortDescriptors.get(), model->nameSortDescriptor);
    model->pingCities();
    // Asked before the queue runs: with ping off no ordering is even started.
    EXPECT_FALSE(model->fetching.get());
    queue->runUntilIdle();
    // The rows keep the order they were given. The descriptor only says how arrangeServers would
    // sort them.
    EXPECT_EQ(ids(*model->content.get()), (std::vector<std::string>{"1001", "1002", "x-3"}));
    EXPECT_TRUE(sent("app_ping_time").empty());
}

TEST_F(CitiesControllerModelTest, PingOnOrdersByLatencyAndKeepsUnansweredRowsLast) {
    preferences().setEnablePing(true);
    storetest::Recorder pinged(pingedAtChangedNotification);
    auto model = makeModel(germanCities());
    EXPECT_EQ(model->sortDescriptors.get(), model->pingSortDescriptor);
    model->pingCities();
    EXPECT_TRUE(model->fetching.get());
    model->pingCities(); // one ordering at a time
    ASSERT_TRUE(queue->runUntil([&] { return !model->fetching.get(); }));

    const auto& rows = *model->content.get();
    // Frankfurt's 20 ms goes before Berlin's 40 ms, and the row that could not be measured goes
    // last.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"1002", "1001", "x-3"}));
    EXPECT_EQ(rows[0]->latency, 20);
    EXPECT_EQ(rows[2]->latency, Server::noLatency);
    // Sorting a copy by the ping descriptor must agree with the order the model made itself, the
    // row with no latency included.
    auto arranged = rows;
    arrangeServers(arranged, model->sortDescriptors.get());
    EXPECT_EQ(ids(arranged), (std::vector<std::string>{"1002", "1001", "x-3"}));
    // Ordering one country's cities neither stores a ping time nor announces one.
    EXPECT_TRUE(pinged.received.empty());
    EXPECT_FALSE(preferences().pingedAt());
    // One event for two calls of pingCities(): the second started nothing.
    EXPECT_EQ(sent("app_ping_time").size(), 1u);
}

TEST_F(CitiesControllerModelTest, AnAccountSwitchForgetsTheRunningOrderingAndStartsAnother) {
    preferences().setEnablePing(true);
    auto model = makeModel(germanCities());
    model->pingCities();
    platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
    // The rows come from the new ordering alone (the forgotten one's answer is dropped); it may
    // have finished already, so whether it is still running is not asked here.
    ASSERT_TRUE(queue->runUntil([&] { return model->content.get() && !model->fetching.get(); }));
    EXPECT_EQ(ids(*model->content.get()), (std::vector<std::string>{"1002", "1001", "x-3"}));
    // The condition is never true, so the queue runs for the full 200 ms and gives a late answer
    // the time to do harm.
    queue->runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(model->fetching.get());
}

TEST_F(CitiesControllerModelTest, TracksTheCountryViewedOnlyWithAName) {
    auto model = makeModel(germanCities());
    model->trackCitiesViewed();
    model->countryName.set(std::nullopt);
    // Without a name this call sends nothing, so the one event found below comes from the first
    // call.
    model->trackCitiesViewed();
    const auto events = sent("app_cities_viewed");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (platform::json::Json{{"country", "Germany"}}));
}

TEST_F(CitiesControllerModelTest, FavouritesAreReadFromTheStoreAndFollowed) {
    auto cities = germanCities();
    // Stored before the model is made, so the model has to read it from the store; no notification
    // tells it.
    preferences().setFavorites({cityRow("1002")});
    auto model = makeModel(cities);
    EXPECT_FALSE(model->isFavorite(*cities[0]));
    EXPECT_TRUE(model->isFavorite(*cities[1]));

    bridge->addFavorite(cities[0], ZephBPC::FavoriteVia::Location);
    queue->runUntilIdle();
    // Adding one favourite redraws that row alone, while clearing the preferences below reloads
    // the whole list once.
    EXPECT_EQ(delegate.reloadedRows, std::vector<std::string>{"1001"});
    preferences().clearUserPreferences();
    queue->runUntilIdle();
    EXPECT_FALSE(cities[0]->favorite);
    EXPECT_EQ(delegate.reloads, 1);
}

TEST_F(CitiesControllerModelTest, SearchMatchesNamesAndCodesAndConnectErrorsNameTheCity) {
    auto model = makeModel(germanCities());
    EXPECT_EQ(ids(model->matching("")), (std::vector<std::string>{"1001", "1002", "x-3"}));
    EXPECT_EQ(ids(model->matching("AACH")), (std::vector<std::string>{"x-3"}));
    // None of the three names contains "de", so all of them match by the country code.
    EXPECT_EQ(ids(model->matching("de")).size(), 3u);
    // A quote is searched for as a plain character and found in no name.
    EXPECT_TRUE(model->matching("\"").empty());

    const auto row = germanCities()[0];
    // The last argument says whether the row was picked from a search; it turns the alert's last
    // word from List into Search.
    model->handleConnectResult(platform::Error{"VelmoraErrorDomain", -1001}, row, false);
    model->handleConnectResult(platform::Error{"VelmoraErrorDomain", -1002}, row, true);
    model->handleConnectResult(platform::Error{"VelmoraErrorDomain", 701}, row, true);
    queue->runUntilIdle();
    EXPECT_EQ(alerts->shown,
              (std::vector<std::string>{"change 1001 City Location User List",
                                        "same City 1001 City Location Search", "expired"}));
}
