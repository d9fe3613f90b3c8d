/*
 * Checks how the bridge turns the inventory manager's answers into rows, errors, stored updates
 * and analytics events. The fixture's fake manager is loaded with countries, cities or exceptions,
 * a query is made through the bridge, and the test reads the result together with the calls,
 * reports and notifications that were recorded. Answers arrive during the call unless the fake is
 * told to hold them, so most tests check at once without waiting. Loads and ping results also
 * write to the stored favourites, recents, recommended server and last connection, which is why
 * the stored state is set up before the call and read again after it.
 */
#include "app/locations/ZephBPC.h"
#include "app/locations/ZephBPCCountryLookup.h"
#include "tests/app/locations/LocationTestSupport.h"

using namespace locationtest;
using Json = platform::json::Json;
using storetest::Recorder;

namespace {

// Collects what a countries load completed with.
struct CountriesOutcome {
    // Counts the calls, so that a completion run twice, or not at all, shows up as well as a wrong
    // result.
    int calls = 0;
    std::optional<Servers> rows;
    std::optional<platform::Error> error;

    // The returned callback keeps a pointer to this object, so the outcome must stay where it is
    // until the load has answered.
    ZephBPC::CountriesCompletion completion() {
        return [this](ZephBPC::Result<Servers> result) {
            ++calls;
            if (result)
                rows = result.value();
            else
                error = result.error();
        };
    }
};

// Makes a last connection started by the user from the list. Only the server varies between tests;
// the other values let a test see that an update replaces the server's fields and nothing else.
AppPreferences::LastConnection lastCityConnectionTo(ServerPtr server) {
    return {SelectedInterface::List,     ConnectVia::City,  SelectedInterfaceScreen::Location,
            ConnectionInitiatedBy::User, std::move(server), std::string("nas-1")};
}

} // namespace

TEST_F(LocationTest, CountriesLoadMakesRowsWithCitiesDataCentresFavouritesAndTheBundleList) {
    // The third entry is keyed by a city's id on purpose: 1001 is Berlin, whose row must still
    // come out with priority 0 and no P2P.
    writeCountries(R"({"DE": {"priority": 5, "is_p2p": true}, "FR": {"priority": 2,
        "is_p2p": false}, "1001": {"priority": 9, "is_p2p": true}})");
    preferences().setFavorites({cityRow("1001")});
    // City 1002 has no name and 1003 has no country code, so of the four cities only 1001 and 1004
    // can become rows.
    auto germany = country("DE", "Germany",
                           {city(1001, "Berlin", "DE"), city(1002, std::nullopt, "DE"),
                            city(1003, "Munich", std::nullopt), city(1004, "Hamburg", "DE")});
    germany->dataCenters = {dataCenter(7, 12), dataCenter(8)};
    germany->cities[0]->data_centers = {dataCenter(9, 3)};
    // The second country lacks a slug and the last one a name. Four countries go in and two rows,
    // DE and FR, come out in the order they were given.
    manager->countries = std::vector{germany, country(std::nullopt, "No slug"),
                                     country("FR", "France"), country("XX", std::nullopt)};

    CountriesOutcome outcome;
    bridge->getCountriesByProtocol(outcome.completion());

    // One load asks the manager once, and for this protocol only.
    EXPECT_EQ(manager->askedProtocols, std::vector<std::string>{"IKEV"});
    ASSERT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.rows);
    ASSERT_EQ(ids(*outcome.rows), (std::vector<std::string>{"DE", "FR"}));
    const Server& de = *outcome.rows->at(0);
    EXPECT_EQ(de.type, ServerType::Country);
    EXPECT_EQ(de.code, "DE");
    EXPECT_EQ(de.name, "Germany");
    EXPECT_TRUE(de.p2p);
    EXPECT_EQ(de.priority, 5);
    EXPECT_FALSE(de.favorite);
    // A fresh row has no latency of its own, although its data centres keep theirs, such as 12 for
    // centre 7.
    EXPECT_EQ(de.latency, Server::noLatency);
    ASSERT_TRUE(de.dataCenters);
    ASSERT_EQ(de.dataCenters->size(), 2u);
    EXPECT_EQ(de.dataCenters->at(0).id, 7);
    EXPECT_EQ(de.dataCenters->at(0).latency, 12);
    EXPECT_EQ(de.dataCenters->at(0).ip, "192.0.2.7");
    EXPECT_EQ(de.dataCenters->at(0).hostname, "dc7.test");

    // Cities without a name or a country code make no row; cities never take the bundle's
    // values, even when an entry has their id.
    ASSERT_TRUE(de.servers);
    ASSERT_EQ(ids(*de.servers), (std::vector<std::string>{"1001", "1004"}));
    const Server& berlin = *de.servers->at(0);
    EXPECT_EQ(berlin.type, ServerType::City);
    EXPECT_EQ(berlin.code, "DE");
    // Favourites are matched by id for cities too: 1001 is stored as one, so Berlin is marked
    // while its country is not.
    EXPECT_TRUE(berlin.favorite);
    EXPECT_FALSE(berlin.p2p);
    EXPECT_EQ(berlin.priority, 0);
    EXPECT_EQ(berlin.latency, Server::noLatency);
    ASSERT_TRUE(berlin.dataCenters);
    EXPECT_EQ(berlin.dataCenters->at(0).id, 9);

    EXPECT_FALSE(outcome.rows->at(1)->p2p);
    EXPECT_EQ(outcome.rows->at(1)->priority, 2);

    // The timer is started under the same name as the event that ends it, and the event says which
    // kind of list was loaded.
    EXPECT_EQ(tracking->timers, std::vector<std::string>{"app_location_load_time"});
    EXPECT_EQ(sent("app_location_load_time"), std::vector<Json>{Json({{"type", "Country"}})});
}

TEST_F(LocationTest, AnEmptyCountryListSucceedsAndStillRecordsTheLoadTime) {
    // An empty list is not the same as no list: this one holds a value and counts as success,
    // whereas a manager with neither list nor exception gives an error.
    manager->countries = std::vector<std::shared_ptr<ZephCountry>>{};
    CountriesOutcome outcome;
    bridge->getCountriesByProtocol(outcome.completion());
    ASSERT_TRUE(outcome.rows);
    EXPECT_TRUE(outcome.rows->empty());
    EXPECT_EQ(sent("app_location_load_time"), std::vector<Json>{Json({{"type", "Country"}})});
    EXPECT_TRUE(hub->reports.empty());
}

TEST_F(LocationTest, WithoutTheBundleListRowsHaveNoP2pOrPriority) {
    manager->countries = std::vector{country("DE", "Germany")};
    // Three ways for the list to be of no use: no file written, an entry without its P2P flag, and
    // an array where an object belongs. The first case must stay first, since a file written by a
    // later case would still be there. In the second the priority 5 is dropped as well, so an
    // incomplete entry counts as none.
    for (const char* json : {"", R"({"DE": {"priority": 5}})", "[1]"}) {
        if (*json)
            writeCountries(json);
        CountriesOutcome outcome;
        bridge->getCountriesByProtocol(outcome.completion());
        ASSERT_TRUE(outcome.rows) << json;
        EXPECT_FALSE(outcome.rows->at(0)->p2p) << json;
        EXPECT_EQ(outcome.rows->at(0)->priority, 0) << json;
    }
}

TEST_F(LocationTest, CountriesFailuresBecomeReportedApplicationErrors) {
    struct Case {
        const char* what;
        zephbpc::ZephExceptionPtr exception;
        platform::Error expected;
    };
    auto withoutDomain = std::make_shared<zephbpc::ZephException>(7301, "ZephException");
    // Without a domain the bridge puts in ZephBPCError and keeps the code and message.
    withoutDomain->errorDomain.reset();
    // The expected text below shows that this code has no message of its own, so the bridge
    // composes one from the domain and the code.
    auto withoutMessage = std::make_shared<zephbpc::ZephException>(4242, "RepositoryException");
    const Case cases[] = {
        {"exception",
         std::make_shared<zephbpc::ZephException>(7301, "ZephException"),
         {"ZephException", 7301, "Get inventory failed"}},
        {"no domain", withoutDomain, {"ZephBPCError", 7301, "Get inventory failed"}},
        {"no message",
         withoutMessage,
         {"RepositoryException", 4242,
          "The operation couldn\u2019t be completed. (RepositoryException error 4242.)"}},
        {"neither",
         nullptr,
         {"VelmoraErrorDomain", 1000, "ZephCounties and ZephException both are nil"}},
    };
    for (const auto& c : cases) {
        // The hub and the manager are shared by all four cases. Clearing the reports lets the
        // count of one below stand for this case alone.
        hub->reports.clear();
        // Takes the list away altogether, so the answer carries only the exception, or nothing at
        // all in the last case.
        manager->countries.reset();
        manager->countriesException = c.exception;
        CountriesOutcome outcome;
        bridge->getCountriesByProtocol(outcome.completion());
        ASSERT_EQ(outcome.calls, 1) << c.what;
        ASSERT_TRUE(outcome.error) << c.what;
        EXPECT_EQ(outcome.error->domain, c.expected.domain) << c.what;
        EXPECT_EQ(outcome.error->code, c.expected.code) << c.what;
        EXPECT_EQ(outcome.error->message, c.expected.message) << c.what;
        ASSERT_EQ(hub->reports.size(), 1u) << c.what;
        // The error reported is the very one the caller received, substitutes for domain and
        // message included.
        EXPECT_EQ(hub->reports[0].error, *outcome.error) << c.what;
        EXPECT_EQ(hub->reports[0].scope.level, ErrorScope::Level::Error) << c.what;
    }
    // Checked after the loop, so it covers all four cases: a failed load sends no load time.
    EXPECT_TRUE(sent("app_location_load_time").empty());
}

// Runs a country query and a city query through the same five cases, since both follow one rule:
// an item wins, then the exception, then an error of the query's own.
TEST_F(LocationTest, SingleQueriesTakeTheItemOverAnExceptionAndAreNotReported) {
    using Outcome = std::optional<platform::Error>;
    struct Case {
        const char* what;
        bool item;
        zephbpc::ZephExceptionPtr exception;
        Outcome expected; // nothing: success
    };
    auto noDomain = std::make_shared<zephbpc::ZephException>(7208, "ZephException");
    noDomain->errorDomain.reset();
    // In the second case both an item and an exception are present and success is expected. Code 0
    // in the last case means that the two queries differ there, and the checks below then expect
    // -101 or -102 with the matching text.
    const Case cases[] = {
        {"item", true, nullptr, std::nullopt},
        {"item and exception", true, std::make_shared<zephbpc::ZephException>(7301, "X"),
         std::nullopt},
        {"exception", false, std::make_shared<zephbpc::ZephException>(7301, "ZephException"),
         platform::Error("ZephException", 7301, "Get inventory failed")},
        {"no domain", false, noDomain,
         platform::Error("ZephBPCError", 7208, "Object is Not Validated")},
        {"neither", false, nullptr, platform::Error("VelmoraErrorDomain", 0)},
    };
    for (const auto& c : cases) {
        manager->country = c.item ? country("DE", "Germany") : nullptr;
        manager->countryException = c.exception;
        manager->city = c.item ? city(1001, "Berlin", "DE") : nullptr;
        manager->cityException = c.exception;
        std::optional<ZephBPC::Result<std::shared_ptr<ZephCountry>>> countryResult;
        std::optional<ZephBPC::Result<std::shared_ptr<ZephCity>>> cityResult;
        bridge->getCountry(*countryRow("DE"), [&](auto result) { countryResult = result; });
        bridge->getCity(*cityRow("1001"), [&](auto result) { cityResult = result; });
        ASSERT_TRUE(countryResult && cityResult) << c.what;
        EXPECT_EQ(countryResult->ok(), !c.expected) << c.what;
        EXPECT_EQ(cityResult->ok(), !c.expected) << c.what;
        // A successful result has no error to read, so the comparison below is for failures only.
        if (!c.expected)
            continue;
        // Pairs each error with the code and text its query uses when the manager gives neither
        // item nor exception.
        for (const auto& [error, code, text] :
             {std::tuple{countryResult->error(), -101, "ZephBPC failed to fetch country."},
              std::tuple{cityResult->error(), -102, "ZephBPC failed to fetch city."}}) {
            EXPECT_EQ(error.domain, c.expected->domain) << c.what;
            EXPECT_EQ(error.code, c.expected->code ? c.expected->code : code) << c.what;
            EXPECT_EQ(error.message, c.expected->code ? c.expected->message : text) << c.what;
        }
    }
    // Five cases with one call each: the manager is asked even when it ends up giving nothing, and
    // a failure is not tried again.
    EXPECT_EQ(manager->askedCountries, std::vector<std::string>(5, "DE"));
    EXPECT_EQ(manager->askedCities, std::vector<std::int64_t>(5, 1001));
    EXPECT_TRUE(hub->reports.empty());
}

TEST_F(LocationTest, ACityIdThatIsNotANumberFailsWithoutAskingTheLibrary) {
    // The whole id has to be a decimal number that fits the id type. Trailing letters, an empty
    // id, an inner space, a hex prefix and a word all fail, and so does the last one, whose twenty
    // nines exceed a 64-bit integer.
    for (const char* id : {"12a", "", "1 2", "0x10", "Berlin", "99999999999999999999"}) {
        std::optional<platform::Error> error;
        bridge->getCity(*cityRow(id), [&](auto result) {
            // ASSERT leaves only this lambda. The error then stays empty, and the ASSERT after the
            // call ends the test.
            ASSERT_FALSE(result.ok());
            error = result.error();
        });
        ASSERT_TRUE(error) << id;
        EXPECT_EQ(error->domain, "VelmoraErrorDomain") << id;
        EXPECT_EQ(error->code, -102) << id;
        EXPECT_EQ(error->message, "ZephBPC failed to fetch city.") << id;
    }
    EXPECT_TRUE(manager->askedCities.empty());
}

// Callers may rely on the answer being there when the call returns, so nothing is waited for, and
// the country handed over is the same object the manager holds.
TEST_F(LocationTest, ACountryTheLibraryHoldsAnswersBeforeGetCountryReturns) {
    const auto held = country("DE", "Germany");
    manager->country = held;
    std::shared_ptr<ZephCountry> answered;
    bridge->getCountry(*countryRow("DE"), [&](auto result) { answered = result.value(); });
    EXPECT_EQ(answered, held);
}

TEST_F(LocationTest, AnAnswerAfterTheBridgeIsGoneStillCompletes) {
    manager->holdAnswers = true;
    manager->countries = std::vector{country("DE", "Germany")};
    CountriesOutcome outcome;
    bridge->getCountriesByProtocol(outcome.completion());
    // Drops the fixture's reference while the answer is still held back. The completion must not
    // need the caller to keep the bridge, and the rows are still built from the late answer.
    bridge.reset();
    // Proves that the answer had not come before the bridge was let go.
    EXPECT_EQ(outcome.calls, 0);
    manager->answerHeld();
    ASSERT_TRUE(outcome.rows);
    EXPECT_EQ(ids(*outcome.rows), std::vector<std::string>{"DE"});
}

TEST_F(LocationTest, ALoadRefreshesTheStoredRecommendedServerAndLastConnection) {
    writeCountries(R"({"DE": {"priority": 5, "is_p2p": true}})");
    preferences().setFavorites({countryRow("DE")});
    auto recommended = countryRow("DE");
    // This latency must be gone afterwards: the recommended server takes over the fresh row, which
    // has none.
    recommended->latency = 42;
    appPreferences().setRecommendedServer(recommended);
    // The flags are set to true so that the load has something to undo: the new row for 1001 is
    // neither a favourite nor P2P, as the bundle entry belongs to its country.
    auto connectedCity = cityRow("1001");
    connectedCity->latency = 7;
    connectedCity->favorite = true;
    connectedCity->p2p = true;
    appPreferences().setLastConnection(lastCityConnectionTo(connectedCity));
    manager->countries = std::vector{country("DE", "Germany", {city(1001, "Berlin", "DE")})};

    // Created after the stored values are set, so it counts only the update the load itself makes.
    Recorder updates(AppPreferences::recommendedServerUpdatedNotification);
    CountriesOutcome outcome;
    bridge->getCountriesByProtocol(outcome.completion());
    ASSERT_TRUE(outcome.rows);

    const auto stored = appPreferences().recommendedServer();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->favorite);
    EXPECT_TRUE(stored->p2p);
    EXPECT_EQ(stored->latency, Server::noLatency);
    EXPECT_EQ(updates.received.size(), 1u);

    // The city row's flags, and its latency left alone.
    const auto last = appPreferences().lastConnection();
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->server->favorite);
    EXPECT_FALSE(last->server->p2p);
    EXPECT_EQ(last->server->latency, 7);
    EXPECT_EQ(last->nasIdentifier, "nas-1");
}

// Rows become library countries again so that their data centres can be pinged. An address or host
// name that is absent stays absent.
TEST_F(LocationTest, RowsConvertBackForTheLatencyOrdering) {
    auto de = countryRow("DE");
    de->dataCenters = std::vector<ZephBPC::DataCenter>{{7, 12, "192.0.2.7", "dc7.test"},
                                                       {8, 0, std::nullopt, std::nullopt}};
    de->latency = 33;
    const auto countries = ZephBPC::makeZephCountries({de, countryRow("FR")});
    ASSERT_EQ(countries.size(), 2u);
    EXPECT_EQ(countries[0]->country, "DE");
    EXPECT_EQ(countries[0]->name, "Country DE");
    // The row's own latency of 33 is not carried over; only the data centres keep theirs.
    EXPECT_EQ(countries[0]->latency, 0);
    ASSERT_EQ(countries[0]->dataCenters.size(), 2u);
    EXPECT_EQ(countries[0]->dataCenters[0]->dataCenterId, 7);
    EXPECT_EQ(countries[0]->dataCenters[0]->latency, 12);
    EXPECT_EQ(countries[0]->dataCenters[0]->ip, "192.0.2.7");
    EXPECT_EQ(countries[0]->dataCenters[0]->hostname, "dc7.test");
    EXPECT_FALSE(countries[0]->dataCenters[1]->ip);
    EXPECT_TRUE(countries[1]->dataCenters.empty());
    EXPECT_TRUE(countries[1]->cities.empty());

    // Rows whose id is not a number are left out, here "x1" and the empty one. A negative number
    // is still a number, so four rows give two cities, 1001 and -3.
    const auto cities = ZephBPC::makeZephCities(
        {cityRow("1001", "DE"), cityRow("x1"), cityRow("-3", "FR"), cityRow("")});
    ASSERT_EQ(cities.size(), 2u);
    EXPECT_EQ(cities[0]->cityId, 1001);
    EXPECT_EQ(cities[0]->name, "City 1001");
    EXPECT_EQ(cities[0]->country, "DE");
    EXPECT_EQ(cities[1]->cityId, -3);
}

TEST_F(LocationTest, PingResultsFollowTheAnswersOrderAndKeepLatenciesItDidNotMeasure) {
    auto de = countryRow("DE");
    de->latency = 55;
    const Servers rows{de, countryRow("FR"), countryRow("NL")};
    // FR was measured at 30 and DE carries 0, which means not measured. XX has no matching row and
    // the last country has no slug, so neither can appear in the result.
    ZephBPC::OrderedCountries answer =
        std::vector{country("FR", "France", {}, 30), country("XX", "Unknown", {}, 10),
                    country("DE", "Germany", {}, 0), country(std::nullopt, "No slug", {}, 5)};

    std::optional<Servers> ordered;
    bridge->applyPingResults(answer, rows, nullptr, [&](Servers result) { ordered = result; });

    ASSERT_TRUE(ordered);
    // NL is not in the answer and so drops out of the ordered rows, though the row itself is left
    // unchanged.
    EXPECT_EQ(ids(*ordered), (std::vector<std::string>{"FR", "DE"}));
    EXPECT_EQ(ordered->at(0), rows[1]); // the caller's own rows, changed in place
    EXPECT_EQ(rows[1]->latency, 30);
    // A latency of 0 does not overwrite: DE keeps the 55 it had.
    EXPECT_EQ(rows[0]->latency, 55);
    EXPECT_EQ(rows[2]->latency, Server::noLatency);
    EXPECT_EQ(sent("app_ping_time"), std::vector<Json>{Json({{"type", "Country"}})});

    // Without a list the rows come back as they were given.
    std::optional<Servers> unordered;
    bridge->applyPingResults(ZephBPC::OrderedCities{}, rows, nullptr,
                             [&](Servers result) { unordered = result; });
    ASSERT_TRUE(unordered);
    EXPECT_EQ(ids(*unordered), (std::vector<std::string>{"DE", "FR", "NL"}));
    // The kind of answer passed in decides the type in the event, even where it holds no list and
    // the rows are countries.
    EXPECT_EQ(sent("app_ping_time").back(), Json({{"type", "City"}}));
}

// Both rows are recents, and both are favourites by the time the results are applied, so a plain
// write through each list would store and announce every row twice.
TEST_F(LocationTest, PingResultsReachTheStoredCopiesAndWriteARowThatIsBothFavouriteAndRecentOnce) {
    preferences().setFavorites({countryRow("FR")});
    preferences().setRecents({countryRow("FR"), countryRow("NL")});
    appPreferences().setRecommendedServer(countryRow("NL"));
    appPreferences().setLastConnection(lastCityConnectionTo(countryRow("NL")));
    const Servers rows{countryRow("FR"), countryRow("NL")};
    ZephBPC::OrderedCountries answer =
        std::vector{country("NL", "Netherlands", {}, 20), country("FR", "France", {}, 30)};

    // Taken before the change below and passed on later, as a caller would do that remembered the
    // recommended server when the ordering began.
    const auto recommended = appPreferences().recommendedServer();
    // The recommended server changes after the ordering started; that change is kept.
    bridge->addFavorite(countryRow("NL"), ZephBPC::FavoriteVia::Location);
    // The recorders start after the favourite was added, so its own notifications are not counted
    // with the two writes below.
    Recorder recentsUpdated(PreservedPreferences::recentsUpdatedNotification);
    Recorder favoritesUpdated(ZephBPC::favoritesUpdatedNotification);
    bridge->applyPingResults(answer, rows, recommended, [](Servers) {});

    // NL is now a favourite too, so each row is written once through its favourite.
    EXPECT_EQ(recentsUpdated.received.size(), 2u);
    EXPECT_EQ(favoritesUpdated.received.size(), 2u);
    const auto favorites = preferences().favorites();
    ASSERT_EQ(ids(favorites), (std::vector<std::string>{"FR", "NL"}));
    EXPECT_EQ(favorites[0]->latency, 30);
    EXPECT_EQ(favorites[1]->latency, 20);
    const auto recents = preferences().recents();
    EXPECT_EQ(recents[0]->latency, 30);
    EXPECT_EQ(recents[1]->latency, 20);
    // The caller's rows started without the flag; applying the results also brings them in line
    // with the stored favourites.
    EXPECT_TRUE(rows[0]->favorite);

    const auto stored = appPreferences().recommendedServer();
    // Both changes survive: the latency comes from the ping result, the favourite flag from the
    // change made in between.
    EXPECT_EQ(stored->latency, 20);
    EXPECT_TRUE(stored->favorite);
    EXPECT_EQ(appPreferences().lastConnection()->server->latency, 20);
}

TEST_F(LocationTest, APingedRecentThatIsNoFavouriteIsWrittenThroughTheRecents) {
    preferences().setRecents({cityRow("1001"), cityRow("1002")});
    const Servers rows{cityRow("1001"), cityRow("1002")};
    Recorder recentsUpdated(PreservedPreferences::recentsUpdatedNotification);
    Recorder favoritesUpdated(ZephBPC::favoritesUpdatedNotification);
    // Only 1002 was measured. It is a recent but no favourite, so there is one recents update and
    // no favourites update, and 1001 stays without a latency.
    bridge->applyPingResults(ZephBPC::OrderedCities{std::vector{city(1002, "B", "DE", 8)}}, rows,
                             nullptr, [](Servers) {});
    EXPECT_EQ(recentsUpdated.received.size(), 1u);
    EXPECT_TRUE(favoritesUpdated.received.empty());
    EXPECT_EQ(preferences().recents()[1]->latency, 8);
    EXPECT_EQ(preferences().recents()[0]->latency, Server::noLatency);
    EXPECT_FALSE(rows[1]->favorite);
}

TEST_F(LocationTest, TheCountryLookupGivesTheNameOfTheCountryFound) {
    ZephBPCCountryLookup lookup(bridge);
    const auto dedicated = std::make_shared<Server>("NL", "host", ServerType::DedicatedIp, "NL");
    struct Case {
        std::shared_ptr<ZephCountry> country;
        std::optional<std::string> expected;
    };
    // A country with a name, one without, and no country at all. The last makes the query fail,
    // and the lookup passes that on as no name instead of an error.
    const Case cases[] = {{country("NL", "Netherlands"), "Netherlands"},
                          {country("NL", std::nullopt), std::nullopt},
                          {nullptr, std::nullopt}};
    for (const auto& c : cases) {
        manager->country = c.country;
        // The outer optional tells whether the callback ran, the inner one whether a name was
        // found. With a single optional, an unanswered lookup would look like a country without a
        // name.
        std::optional<std::optional<std::string>> name;
        lookup.getCountryName(dedicated, [&](auto found) { name = found; });
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, c.expected);
    }
    EXPECT_EQ(manager->askedCountries, std::vector<std::string>(3, "NL"));
}
