/*
 * Checks how a recommended or connected location turns into stored preferences, tracking events,
 * error reports and display names. Except for one test, which starts the fixture's engine and
 * drives its executor, the tests work on a facade over a fake engine: they put a canned location,
 * error, status or set of details into the fake, call the facade, then compare the stores, the
 * sent events and the hub's reports. Those recorders last for a whole test, so the loops over
 * tables empty the ones they count before each call.
 */
#include "tests/app/connection/ConnectionTestSupport.h"

#include "app/connection/ZephLocations.h"
#include "app/locations/ZephBPC.h"
#include "frameworks/ZephSDK/ZephVPNError.h"

using namespace connectiontest;
using platform::json::Json;

namespace {

// Either part may be null, which is how the tables show which part an answer falls back on. The ip
// and the server keep their defaults unless a test sets them.
std::shared_ptr<zephcore::ZephLocation>
locationWith(std::shared_ptr<zephcore::ZephCity> city,
             std::shared_ptr<zephcore::ZephCountry> country) {
    auto location = std::make_shared<zephcore::ZephLocation>();
    location->city = std::move(city);
    location->country = std::move(country);
    return location;
}

// The last argument is a country code such as "DE", not a country's name. Passing std::nullopt for
// either text makes an incomplete city.
std::shared_ptr<zephcore::ZephCity> cityOf(std::int64_t id, std::optional<std::string> name,
                                           std::optional<std::string> country) {
    auto city = std::make_shared<zephcore::ZephCity>();
    city->cityId = id;
    city->name = std::move(name);
    city->country = std::move(country);
    return city;
}

// The code comes first and lands in the field called country. Both arguments have the same type,
// so swapping them would still compile.
std::shared_ptr<zephcore::ZephCountry> countryOf(std::optional<std::string> code,
                                                 std::optional<std::string> name) {
    auto country = std::make_shared<zephcore::ZephCountry>();
    country->country = std::move(code);
    country->name = std::move(name);
    return country;
}

class LocationAnswersTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        facade = fakeFacade();
    }

    // Flattens id, name, type number and code into one string, so a single comparison covers four
    // fields: a stored Country server for Germany reads "DE Germany 0 DE". An empty store reads
    // "none".
    std::string stored() const {
        const auto server = appPreferences.recommendedServer();
        if (!server)
            return "none";
        return server->id + " " + server->name + " " +
               std::to_string(static_cast<int>(server->type)) + " " + server->code;
    }

    std::shared_ptr<Zeph> facade;
};

TEST_F(LocationAnswersTest, TheRecommendationIsStoredAfterItsEventOrClearedAndReported) {
    // An empty `reported` means the hub must receive nothing; otherwise it holds the code of the
    // one expected report.
    struct Row {
        const char* name;
        std::shared_ptr<zephcore::ZephLocation> answer;
        std::string stored;
        bool succeed;
        std::optional<std::int64_t> reported;
    };
    // A city wins over a country when both are there: the first row stores 1001 and Berlin, not DE
    // and Germany. The failing rows tell three cases apart: a city lacking its name or country
    // gives 4008, a country lacking its name 4009, and nothing to go by 4007, whether the location
    // is empty or null.
    const Row rows[] = {
        {"city", locationWith(cityOf(1001, "Berlin", "DE"), countryOf("DE", "Germany")),
         "1001 Berlin 1 DE", true, std::nullopt},
        {"city without name", locationWith(cityOf(1001, std::nullopt, "DE"), nullptr), "none",
         false, 4008},
        {"city without country", locationWith(cityOf(1001, "Berlin", std::nullopt), nullptr),
         "none", false, 4008},
        {"country", locationWith(nullptr, countryOf("FR", "France")), "FR France 0 FR", true,
         std::nullopt},
        {"country without name", locationWith(nullptr, countryOf("FR", std::nullopt)), "none",
         false, 4009},
        {"empty location", locationWith(nullptr, nullptr), "none", false, 4007},
        {"no location", nullptr, "none", false, 4007},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an outdated recommendation, so that "none" proves it was cleared
        // and a success proves it was replaced.
        appPreferences.setRecommendedServer(
            std::make_shared<ZephBPC::Server>("old", "Old", ZephBPC::ServerType::Country, "OL"));
        // Emptied after the seeding, so that the counts below belong to this row's request alone.
        tracking->sent.clear();
        hub->reports.clear();
        // The event is sent before the store announces the new recommendation.
        std::optional<std::size_t> eventsWhenStored;
        // Registered after the seeding, whose own announcement would otherwise be able to set the
        // count.
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            AppPreferences::recommendedServerUpdatedNotification,
            [&](const platform::Notification&) { eventsWhenStored = eventNames().size(); });
        fakeManager->location = row.answer;
        facade->updateRecommendedLocation();

        EXPECT_EQ(stored(), row.stored);
        const auto event = lastEvent("app_recommended_location_response");
        ASSERT_TRUE(event);
        // The fallback is the opposite of the expected value, so a missing property fails the
        // check instead of passing by accident. The "?" below does the same for the name.
        EXPECT_EQ(event->properties.value("succeed", !row.succeed), row.succeed);
        EXPECT_EQ(event->properties.value("name", "?"),
                  row.succeed ? appPreferences.recommendedServer()->name : "");
        if (row.succeed) {
            // One event already sent at the moment of the announcement proves the order; zero
            // would mean that the store came first. Rows that clear the store are not held to
            // this.
            EXPECT_EQ(eventsWhenStored, 1u);
        }
        // Has to be an assertion that stops the test, because the lines below index the first
        // report.
        ASSERT_EQ(hub->reports.size(), row.reported ? 1u : 0u);
        if (row.reported) {
            EXPECT_EQ(hub->reports[0].error->domain, "VelmoraErrorDomain");
            EXPECT_EQ(hub->reports[0].error->code, *row.reported);
            EXPECT_EQ(hub->reports[0].scope.level, ErrorScope::Level::Error);
        }
    }
}

// An engine error says nothing about the location, so the old recommendation survives. An answer
// that arrives but can't be used clears it instead, as the table above shows.
TEST_F(LocationAnswersTest, AnEngineErrorKeepsTheRecommendationAndIsReported) {
    const auto previous =
        std::make_shared<ZephBPC::Server>("DE", "Germany", ZephBPC::ServerType::Country, "DE");
    appPreferences.setRecommendedServer(previous);
    fakeManager->locationError = platform::Error("ZephSDKErrorDomain", 5050, "none");
    facade->updateRecommendedLocation();
    EXPECT_EQ(stored(), "DE Germany 0 DE");
    ASSERT_EQ(hub->reports.size(), 1u);
    // The engine's own code is passed on unchanged when it gives one.
    EXPECT_EQ(hub->reports[0].error->code, 5050);

    // The engine failing without an error: 4002.
    fakeManager->locationError = std::optional<platform::Error>();
    // The empty optional assigned above does not switch the fake's failure off: the fake still
    // fails, only with no error to hand over.
    facade->updateRecommendedLocation();
    // The hub was not emptied in between, so the second failure is found at index 1.
    ASSERT_EQ(hub->reports.size(), 2u);
    EXPECT_EQ(hub->reports[1].error->code, 4002);
    EXPECT_EQ(hub->reports[1].error->message, "ZephSDK failed to update recommended location.");
    EXPECT_EQ(lastEvent("app_recommended_location_response")->properties,
              (Json{{"succeed", false}, {"name", ""}}));
}

// The request ends before the engine or the tracker is touched, so being connected counts as
// nothing to do and not as a failure with its own event.
TEST_F(LocationAnswersTest, NoRecommendationIsAskedForWhileConnected) {
    fakeManager->status = zephsdk::ZephVPNState::connected;
    facade->updateRecommendedLocation();
    EXPECT_TRUE(fakeManager->calls.empty());
    EXPECT_TRUE(eventNames().empty());
    EXPECT_EQ(stored(), "none");
}

// The answer and the stored record draw on different parts of one location. The answer is named
// after the city, "Frankfurt, DE", while the stored server takes the country's code and name, so
// "de" becomes "DE" and "Old name" becomes "Germany".
TEST_F(LocationAnswersTest, TheConnectedLocationRefreshesTheStoredLastConnection) {
    auto location = locationWith(cityOf(1002, "Frankfurt", "DE"), countryOf("DE", "Germany"));
    location->ip = "10.0.0.13";
    location->server = std::make_shared<zephcore::Server>();
    location->server->nasIdentifier = "nas-13";
    fakeManager->location = location;

    auto request = germanyRequest();
    request.server->id = "de";
    request.server->name = "Old name";
    // Latency and p2p are not taken from the location; they must be carried over from the old
    // record when its id and name are replaced.
    request.server->latency = 42;
    request.server->p2p = true;
    appPreferences.setLastConnection(request);

    // Left empty until the callback runs, which separates a call that never answered from one that
    // answered with an error. The fake answers within the call, so nothing has to be run before
    // the check.
    std::optional<platform::objectstore::Result<ConnectedInfo>> answer;
    facade->getConnectedLocation([&](auto result) { answer.emplace(std::move(result)); });
    ASSERT_TRUE(answer && answer->ok());
    EXPECT_EQ(answer->value(), (ConnectedInfo{"Frankfurt, DE", "DE", "10.0.0.13"}));
    const auto last = appPreferences.lastConnection();
    EXPECT_EQ(last->server->id, "DE");
    EXPECT_EQ(last->server->name, "Germany");
    EXPECT_EQ(last->server->code, "DE");
    EXPECT_EQ(last->server->latency, 42);
    EXPECT_TRUE(last->server->p2p);
    EXPECT_EQ(last->nasIdentifier, "nas-13");
    EXPECT_EQ(last->selectedInterface, SelectedInterface::List);

    // A dedicated IP is left as it is; the answer still comes.
    request.server->type = ZephBPC::ServerType::DedicatedIp;
    // The request still holds "Old name" and no nasIdentifier, so storing it again undoes the
    // first refresh. Finding both values unchanged afterwards proves that this record was skipped.
    appPreferences.setLastConnection(request);
    // Without this the first answer would satisfy the check below even if the second call stayed
    // silent.
    answer.reset();
    facade->getConnectedLocation([&](auto result) { answer.emplace(std::move(result)); });
    ASSERT_TRUE(answer && answer->ok());
    EXPECT_EQ(appPreferences.lastConnection()->server->name, "Old name");
    EXPECT_EQ(appPreferences.lastConnection()->nasIdentifier, "");
}

TEST_F(LocationAnswersTest, StoredCopiesTakeTheirFavouriteMarkFromTheFavourites) {
    ZephBPC(inventory).addFavorite(locationtest::countryRow("DE"), ZephBPC::FavoriteVia::Location);

    // FR shows that the mark isn't simply set for each answer. Both rows share the name
    // "Somewhere", so it can't be the name that decides.
    for (const auto& [slug, favourite] : {std::pair{"DE", true}, std::pair{"FR", false}}) {
        fakeManager->location = locationWith(nullptr, countryOf(slug, "Somewhere"));
        facade->updateRecommendedLocation();
        ASSERT_TRUE(appPreferences.recommendedServer());
        EXPECT_EQ(appPreferences.recommendedServer()->favorite, favourite) << slug;
    }

    fakeManager->location = locationWith(nullptr, countryOf("DE", "Germany"));
    auto request = germanyRequest();
    // The record says the opposite of the favourites, so the mark can only turn true through the
    // refresh.
    request.server->favorite = false;
    appPreferences.setLastConnection(request);
    facade->getConnectedLocation([](auto) {});
    EXPECT_TRUE(appPreferences.lastConnection()->server->favorite);
}

TEST_F(LocationAnswersTest, ConnectedLocationNamesAndFailures) {
    struct Row {
        std::shared_ptr<zephcore::ZephLocation> location;
        std::optional<std::string> name;
    };
    // The code after the comma comes from the country part: Paris without that part is just
    // "Paris", although the city itself carries "FR".
    const Row rows[] = {
        {locationWith(cityOf(1, "Paris", "FR"), countryOf("FR", "France")), "Paris, FR"},
        {locationWith(cityOf(1, "Paris", "FR"), nullptr), "Paris"},
        {locationWith(nullptr, countryOf("FR", "France")), "France"},
        {locationWith(nullptr, nullptr), std::nullopt},
        {nullptr, std::nullopt},
    };
    // Built from the facade's own collaborators, so its events arrive in the tracker that the
    // fixture reads.
    ZephLocations locations(facade->zephManager, facade->errorSender, facade->zephBPC,
                            facade->appPreference, facade->eventTracker);
    for (const auto& row : rows) {
        tracking->sent.clear();
        EXPECT_EQ(locations.connectedLocationName(row.location), row.name);
        // A missing name sends exactly one failure event, and a name that was found sends none.
        EXPECT_EQ(eventNames().size(), row.name ? 0u : 1u);
    }
    EXPECT_EQ(lastEvent("app_fail_get_connected_location")->properties,
              (Json{{"error", "City/Country object not available"}}));

    // An error block without an error: 4010.
    fakeManager->locationError = std::optional<platform::Error>();
    std::optional<platform::objectstore::Result<ConnectedInfo>> answer;
    facade->getConnectedLocation([&](auto result) { answer.emplace(std::move(result)); });
    // An empty error still has to reach the caller as a failed result, with the same text as the
    // event sent for it.
    ASSERT_TRUE(answer && !answer->ok());
    EXPECT_EQ(answer->error().code, 4010);
    EXPECT_EQ(answer->error().message, "ZephSDK failed to fetch connected location.");
    EXPECT_EQ(lastEvent("app_fail_get_connected_location")->properties,
              (Json{{"error", "ZephSDK failed to fetch connected location."}}));
}

TEST_F(LocationAnswersTest, TheEngineAnswersTheConnectedLocationOnceConnected) {
    startEngine();
    executor->advance(300ms);
    std::optional<platform::objectstore::Result<ConnectedInfo>> answer;
    zeph->getConnectedLocation([&](auto result) { answer.emplace(std::move(result)); });
    // Unlike the fake, the started engine answers through the executor, so the answer is there
    // only after this has run.
    executor->runUntilIdle();
    ASSERT_TRUE(answer && !answer->ok());
    EXPECT_EQ(answer->error().code, static_cast<int>(zephsdk::ZephVPNError::notConnected));

    connectToGermany();
    runUntilConnected();
    // Drops the notConnected error, so that the next check can't read an old result.
    answer.reset();
    zeph->getConnectedLocation([&](auto result) { answer.emplace(std::move(result)); });
    executor->runUntilIdle();
    ASSERT_TRUE(answer && answer->ok());
    EXPECT_EQ(answer->value(), (ConnectedInfo{"Berlin, DE", "DE", "10.0.0.11"}));
    EXPECT_EQ(appPreferences.lastConnection()->nasIdentifier, "nas-11");
}

// State and details come from the engine, while the attempt id and the chosen protocol come from
// the preferences. Each call gathers them afresh.
TEST_F(LocationAnswersTest, ConnectionInfoReadsTheEngineNow) {
    auto info = facade->connectionInfo();
    EXPECT_EQ(describe(info), "Disconnected - - - '' -");
    EXPECT_FALSE(info.connectionId);

    auto details = std::make_shared<zephsdk::ZephConnectionDetails>();
    details->city = cityOf(2001, "Paris", "FR");
    details->country = "France";
    details->serverIp = "10.0.0.21";
    details->serverAddress = "fr-par-1.vpn.test";
    details->protocol = zephsdktest::protocol("UDP");
    details->isDisconnectedManually = true;
    fakeManager->details = details;
    fakeManager->status = zephsdk::ZephVPNState::connected;
    appPreferences.setOnGoingConnectionId("12.5");
    preservedPreferences.setAutomaticProtocol(false);
    preservedPreferences.setSelectedProtocol(PreservedPreferences::VPNProtocol::UDP);
    info = facade->connectionInfo();
    EXPECT_EQ(describe(info),
              "Connected 'Paris, FR' '10.0.0.21' 'fr-par-1.vpn.test' 'UDP' 'UDP' manual");
    EXPECT_EQ(info.connectionId, "12.5");
    // Only the fake's status changes here; the next call must follow it without any event in
    // between.
    fakeManager->status = zephsdk::ZephVPNState::connecting;
    EXPECT_EQ(facade->connectionInfo().state, ZephConnectionState::Connecting);

    struct Row {
        std::shared_ptr<zephcore::ZephCity> city;
        std::optional<std::string> country;
        std::optional<std::string> name;
    };
    // Here the code comes from the city's own country field, unlike the names built from a
    // location. Without it the name is just "Paris", and a city without a name gives way to the
    // country, "France".
    for (const Row& row :
         {Row{cityOf(1, "Paris", "FR"), "France", "Paris, FR"},
          Row{cityOf(1, "Paris", std::nullopt), "France", "Paris"},
          Row{cityOf(1, std::nullopt, "FR"), "France", "France"}, Row{nullptr, "France", "France"},
          Row{nullptr, std::nullopt, std::nullopt}}) {
        zephsdk::ZephConnectionDetails d;
        d.city = row.city;
        d.country = row.country;
        EXPECT_EQ(Zeph::locationName(d), row.name);
    }
}

TEST_F(LocationAnswersTest, OnDemandRulesReachTheEngine) {
    facade->updateOnDemandConfiguration();
    ASSERT_TRUE(fakeManager->onDemand);
    EXPECT_FALSE(fakeManager->onDemand->onDemandRulesEnabled);
    // Domains that were never set arrive as absent, not as an empty list.
    EXPECT_EQ(fakeManager->onDemand->connectOnDemandMatchDomains, std::nullopt);
    EXPECT_EQ(fakeManager->calls, Lines{"on demand"});

    // Written straight to the defaults under the preferences' own keys, so the second update has
    // to read the stored values again.
    defaults().set(preservedPreferences.key("onDemandRulesEnabled"), true);
    defaults().set(preservedPreferences.key("connectOnDemandMatchDomains"),
                   platform::DefaultsArray{"a.example", "b.example"});
    facade->updateOnDemandConfiguration();
    EXPECT_TRUE(fakeManager->onDemand->onDemandRulesEnabled);
    EXPECT_EQ(fakeManager->onDemand->connectOnDemandMatchDomains,
              (std::vector<std::string>{"a.example", "b.example"}));
}

} // namespace
