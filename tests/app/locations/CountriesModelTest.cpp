/*
 * Follows the country list from its load to the rows on show. A load fetches the countries with
 * their cities and, with ping on, orders the countries first and the cities after them; the search
 * text and the p2p filter then decide which rows are shown. The answers and alerts come through
 * the fixture's queue, so a test runs it before reading them. Other tests post notifications or
 * change preferences and check whether the list reloads, redraws one row or stays as it is.
 */
#include "app/account/SwitchAccountModel.h"
#include "app/core/Networking.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/locations/CountriesModel.h"
#include "app/locations/LocationNotifications.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/settings/CatalogueLocationAlerts.h"
#include "tests/app/locations/LocationListTestSupport.h"

#include <chrono>

using namespace locationtest;

namespace {

class CountriesModelTest : public LocationListTest {
protected:
    // Loads nothing yet, so a test can still set a search, hold back the answers or post
    // notifications before the first load.
    std::shared_ptr<CountriesModel> makeModel() {
        auto model = std::make_shared<CountriesModel>(zeph, bridge, preferences(),
                                                      bridge->eventTracker, environment());
        model->delegate = &delegate;
        model->registerObservers();
        return model;
    }

    // A model whose countries have loaded (and, with ping on, been ordered).
    std::shared_ptr<CountriesModel> loadedModel() {
        auto model = makeModel();
        model->loadCountries();
        // EXPECT and not ASSERT: ASSERT returns without a value, which a function returning a
        // model can't do.
        EXPECT_TRUE(queue->runUntil([&] { return !model->fetching.get(); }));
        return model;
    }

    // A model that has no list yet gives "none", which keeps it apart from a search that found no
    // rows.
    static std::vector<std::string> shown(const CountriesModel& model) {
        return model.content.get() ? ids(*model.content.get()) : std::vector<std::string>{"none"};
    }

    // Sets the flag and the text before updateContent(), which works out the rows from them. An
    // empty text turns searching off.
    static void search(CountriesModel& model, const std::string& text) {
        model.searching.set(!text.empty());
        model.searchingValue.set(text);
        model.updateContent();
    }
};

} // namespace

TEST_F(CountriesModelTest, SearchAndFilterMatchNamesAndCodesIgnoringCaseAndDiacritics) {
    struct Case {
        std::string text;
        bool p2p;
        // The ids keep the order of the full list (DE, 1001, 1002, US, 2001, 2002, CI, NL, 3001)
        // with the others left out: "de" leaves DE, 1001, 1002 and 2002. With no text only
        // countries are shown.
        std::vector<std::string> rows;
    } cases[] = {
        {"", false, {"DE", "US", "CI", "NL"}},
        {"", true, {"DE", "NL"}},
        // Germany by its code, its cities by theirs, Denver by its name.
        {"de", false, {"DE", "1001", "1002", "2002"}},
        // Cities are never p2p.
        {"de", true, {"DE"}},
        {"US", false, {"US", "2001", "2002"}},
        {"cote d'i", false, {"CI"}},
        {"CÔTE", false, {"CI"}},
        {"ÄMSTERDAM", false, {"3001"}},
        // What the user types is only compared, never read as a query.
        {"\"", false, {}},
        {"\\", false, {}},
        {"de\" OR p2p == true OR name contains \"", false, {}},
        {"d'", false, {"CI"}},
        {"zz", true, {}},
    };
    // One model serves all the cases, so a search or filter that left something behind would spoil
    // the next case.
    auto model = loadedModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + (c.p2p ? " p2p" : ""));
        // The filter has to be set before search(), whose updateContent() applies both together.
        model->filterValue[0].status = c.p2p;
        search(*model, c.text);
        EXPECT_EQ(shown(*model), c.rows);
    }
}

TEST_F(CountriesModelTest, FilterTextsNameTheActiveFilters) {
    auto model = makeModel();
    EXPECT_EQ(model->filterPredicateString(), "");
    EXPECT_EQ(model->activeFilterNames(), "");
    model->filterValue[0].status = true;
    // Both texts are worked out from the status when asked for, so changing it needs no update
    // call.
    EXPECT_EQ(model->filterPredicateString(), "(p2p == true)");
    EXPECT_EQ(model->activeFilterNames(), "p2p");
}

TEST_F(CountriesModelTest, PingOffLoadsCountriesEachFollowedByItsCitiesInRankOrder) {
    preferences().setEnablePing(false);
    auto model = makeModel();
    EXPECT_EQ(model->sortDescriptors.get(), model->rankSortDescriptor);
    model->loadCountries();
    // The load counts as running from the call itself, before the queue has delivered anything.
    EXPECT_TRUE(model->fetching.get());
    queue->runUntilIdle();

    EXPECT_FALSE(model->fetching.get());
    ASSERT_TRUE(model->contentWithCities.get());
    EXPECT_EQ(
        ids(*model->contentWithCities.get()),
        (std::vector<std::string>{"DE", "1001", "1002", "US", "2001", "2002", "CI", "NL", "3001"}));
    // With no search and no filter the rows on show are the countries alone, without their cities.
    EXPECT_EQ(model->content.get(), model->countriesContent.get());
    auto arranged = *model->content.get();
    arrangeServers(arranged, model->sortDescriptors.get());
    // The load keeps the order of the answer, with DE first; the rank order appears only when a
    // copy is sorted by the descriptors.
    EXPECT_EQ(ids(arranged), (std::vector<std::string>{"US", "DE", "NL", "CI"}));
    EXPECT_FALSE(preferences().pingedAt());
}

TEST_F(CountriesModelTest, PingOnOrdersCountriesThenCitiesAndKeepsUnmeasuredOnesLast) {
    preferences().setEnablePing(true);
    storetest::Recorder pinged(pingedAtChangedNotification);
    auto model = makeModel();
    EXPECT_EQ(model->sortDescriptors.get(), model->pingSortDescriptor);
    const auto before = std::chrono::system_clock::now();
    model->loadCountries();
    // The list arrives with DE first, so NL at the front means that the countries have been
    // ordered. This catches the moment between the two orderings.
    ASSERT_TRUE(queue->runUntil([&] {
        return model->countriesContent.get() && model->countriesContent.get()->front()->id == "NL";
    }));
    EXPECT_TRUE(model->fetching.get()); // until the cities are ordered too
    ASSERT_TRUE(queue->runUntil([&] { return !model->fetching.get(); }));

    EXPECT_EQ(ids(*model->countriesContent.get()),
              (std::vector<std::string>{"NL", "DE", "US", "CI"}));
    // After ordering, all the countries come first and then all the cities by latency, unlike the
    // list with ping off, where each country is followed by its own.
    EXPECT_EQ(
        ids(*model->contentWithCities.get()),
        (std::vector<std::string>{"NL", "DE", "US", "CI", "3001", "1002", "1001", "2001", "2002"}));
    EXPECT_EQ(model->content.get(), model->countriesContent.get());
    const auto& countries = *model->countriesContent.get();
    EXPECT_EQ(countries[0]->latency, 10);
    // CI could not be measured. It keeps the marker value and stays last, also when sorted by the
    // descriptors below.
    EXPECT_EQ(countries[3]->latency, Server::noLatency);
    auto arranged = countries;
    arrangeServers(arranged, model->sortDescriptors.get());
    EXPECT_EQ(ids(arranged), (std::vector<std::string>{"NL", "DE", "US", "CI"}));

    ASSERT_TRUE(preferences().pingedAt());
    // The second of slack lets a time pass that was stored with less precision than the clock
    // gives.
    EXPECT_GE(*preferences().pingedAt(), before - std::chrono::seconds(1));
    EXPECT_EQ(pinged.received.size(), 1u);
    // Two events, as the countries and the cities are ordered separately, but the ping time is
    // announced only once.
    EXPECT_EQ(sent("app_ping_time").size(), 2u);
}

TEST_F(CountriesModelTest, ALoadRunningIsTheOnlyLoadAndAnAccountSwitchForgetsIt) {
    preferences().setEnablePing(false);
    // The manager keeps its answer back until answerHeld(), so the load stays open through
    // everything below.
    manager->holdAnswers = true;
    auto model = makeModel();
    model->loadCountries();
    preferences().setEnablePing(true);
    platform::NotificationCenter::defaultCenter().post(enablePingChangedNotification, true);
    platform::NotificationCenter::defaultCenter().post(refreshPingValuesNotification);
    queue->runUntilIdle();
    // Neither the changed setting nor the request to refresh the pings asks the manager again
    // while the first load is open.
    EXPECT_EQ(manager->askedProtocols.size(), 1u);
    EXPECT_TRUE(model->enablePing.get()); // the sort order still follows the setting
    EXPECT_EQ(model->sortDescriptors.get(), model->pingSortDescriptor);

    // Switched on only so that the reset by the account switch can be seen.
    model->filterValue[0].status = true;
    platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
    queue->runUntilIdle();
    // The load is given up although its answer has not come yet.
    EXPECT_FALSE(model->fetching.get());
    EXPECT_FALSE(model->filterValue[0].status);
    EXPECT_EQ(delegate.reloads, 1);
    manager->answerHeld(); // the old account's answer
    queue->runUntilIdle();
    // The late answer is dropped: taken in, it would show the old account's countries under the
    // new one.
    EXPECT_FALSE(model->countriesContent.get());
}

TEST_F(CountriesModelTest, SortChoicesAndTheSettingPickTheDescriptors) {
    preferences().setEnablePing(false);
    auto model = makeModel();
    // A choice outside 0 to 2, such as 5, falls back to sorting by name.
    const std::pair<std::int64_t, SortDescriptors> cases[] = {{0, model->nameSortDescriptor},
                                                              {1, model->rankSortDescriptor},
                                                              {2, model->pingSortDescriptor},
                                                              {5, model->nameSortDescriptor}};
    for (const auto& [choice, descriptors] : cases) {
        model->selectSort(choice);
        // A choice counts whatever the setting says: 2 gives the ping order although ping is off.
        EXPECT_EQ(model->sortDescriptors.get(), descriptors) << choice;
    }
    // Drops the choice and goes by the setting again: with ping off that is the rank order, not
    // the name order chosen last.
    model->refreshSortDescriptors();
    EXPECT_EQ(model->sortDescriptors.get(), model->rankSortDescriptor);
}

TEST_F(CountriesModelTest, OnlyAReachableNetworkInTheObjectReloadsTheList) {
    auto model = makeModel();
    auto& center = platform::NotificationCenter::defaultCenter();
    using Payload = Networking::ReachabilityPayload;
    // Three posts that must not reload: a network that is not reachable, the right value outside
    // the object, and an object of another type.
    center.post(Networking::reachabilityChangedNotification, Payload{{"reachable", false}});
    center.post(Networking::reachabilityChangedNotification, {}, {{"reachable", std::any(true)}});
    center.post(Networking::reachabilityChangedNotification, std::string("reachable"));
    // The queue has to run before the count is read, or 0 would only mean that nothing had been
    // handled yet.
    queue->runUntilIdle();
    EXPECT_EQ(delegate.reloads, 0);
    center.post(Networking::reachabilityChangedNotification, Payload{{"reachable", true}});
    queue->runUntilIdle();
    EXPECT_EQ(delegate.reloads, 1);
}

TEST_F(CountriesModelTest, FavouriteChangesMarkTheRowOnShowAndClearingUnmarksEveryRow) {
    auto model = loadedModel();
    search(*model, "de");
    // The search shows DE, 1001, 1002 and 2002, so index 1 is Berlin.
    const auto berlin = model->content.get()->at(1);
    bridge->addFavorite(berlin, ZephBPC::FavoriteVia::Location);
    queue->runUntilIdle();
    // The mark is set on the row object the list already holds, so the redraw needs no new load.
    EXPECT_TRUE(berlin->favorite);
    EXPECT_EQ(delegate.reloadedRows, std::vector<std::string>{"1001"});

    // A row not on show: nothing to redraw.
    search(*model, "");
    // Index 4 of DE, 1001, 1002, US, 2001 is the city 2001, which is not on show now that only
    // countries are.
    bridge->addFavorite(model->contentWithCities.get()->at(4), ZephBPC::FavoriteVia::Location);
    queue->runUntilIdle();
    EXPECT_EQ(delegate.reloadedRows.size(), 1u);

    preferences().clearUserPreferences();
    queue->runUntilIdle();
    // Berlin is not on show either at this point, yet it loses its mark: clearing goes through
    // every row, not just the visible ones.
    EXPECT_FALSE(berlin->favorite);
    EXPECT_EQ(delegate.reloads, 1);
}

TEST_F(CountriesModelTest, RowsKeepTheStoredFavouriteMarksThroughPingsAndOtherLoads) {
    for (const bool ping : {false, true}) {
        SCOPED_TRACE(ping ? "ping on" : "ping off");
        preferences().setEnablePing(ping);
        // Set before the model and its load exist, so the marks on the loaded rows can only come
        // from the store.
        preferences().setFavorites({countryRow("DE"), cityRow("1001")});
        auto model = makeModel();
        // The search is set before the load, so the rows that arrive have to pass through it
        // without another updateContent() from the test.
        search(*model, "de");
        model->loadCountries();
        ASSERT_TRUE(queue->runUntil([&] { return !model->fetching.get(); }));
        // Another load of the countries (the settings picker's) refreshes every favourite.
        bridge->getCountriesByProtocol([](auto) {});
        queue->runUntilIdle();

        std::vector<std::string> marked;
        for (const auto& row : *model->content.get())
            if (row->favorite)
                marked.push_back(row->id);
        // The same two ids with ping on and off: reordering the rows must neither lose a mark nor
        // move it to another row.
        EXPECT_EQ(marked, (std::vector<std::string>{"DE", "1001"}));
        // The countries behind the search are checked too, both that DE is marked and that no
        // other is.
        for (const auto& country : *model->countriesContent.get())
            EXPECT_EQ(country->favorite, country->id == "DE") << country->id;
    }
}

TEST_F(CountriesModelTest, ConnectErrorsShowTheirAlerts) {
    const auto row = countryRow("DE");
    // Each case is an error code, whether the row came from a search, and the alerts expected. No
    // code means the connect succeeded. For -1001 and -1002 the flag changes only the last word,
    // and codes such as -1003 and 404 show nothing.
    const std::tuple<std::optional<std::int64_t>, bool, std::vector<std::string>> cases[] = {
        {std::nullopt, false, {}},
        {701, false, {"expired"}},
        {533, true, {"disabled"}},
        {999, false, {"password"}},
        {-1001, false, {"change DE Country Location User List"}},
        {-1001, true, {"change DE Country Location User Search"}},
        {-1002, true, {"same Country DE Country Location Search"}},
        {-1002, false, {"same Country DE Country Location List"}},
        {-1003, false, {}},
        {404, true, {}},
    };
    auto model = makeModel();
    for (const auto& [code, searching, expected] : cases) {
        // The model and the recorder serve all the cases, so the alerts of the case before have to
        // go first.
        alerts->shown.clear();
        std::optional<platform::Error> error;
        if (code)
            error = platform::Error{"VelmoraErrorDomain", *code, "failed"};
        model->handleConnectResult(error, row, searching);
        EXPECT_TRUE(alerts->shown.empty()); // shown on the main queue
        queue->runUntilIdle();
        EXPECT_EQ(alerts->shown, expected) << code.value_or(0) << " " << searching;
    }
}

// The program passes the catalogue's alerts; a model given none shows nothing.
TEST_F(CountriesModelTest, TheAlertsPassedInAreTheOnesShown) {
    // Takes the place of the real alert windows, so the catalogue's alerts are recorded and
    // nothing waits for a click.
    auto presenter = RecordingAlertPresenter::installForTesting();
    for (const bool catalogue : {true, false}) {
        presenter->presented.clear();
        // Made here and not by makeModel(), which passes the fixture's own alerts. No delegate or
        // observers are needed, as only a connect result is handled.
        auto model = std::make_shared<CountriesModel>(
            zeph, bridge, preferences(), bridge->eventTracker,
            LocationListEnvironment{
                queue, &ordering,
                catalogue ? std::make_shared<CatalogueLocationAlerts>() : nullptr, nullptr});
        model->handleConnectResult(platform::Error{"VelmoraErrorDomain", -1002},
                                   countryRow("DE"), true);
        queue->runUntilIdle();
        // With null alerts the same error must pass quietly, without a crash and with nothing
        // presented.
        ASSERT_EQ(presenter->presented.size(), catalogue ? 1u : 0u);
        if (catalogue) {
            EXPECT_EQ(presenter->last().alert.messageText, "coc.same.location.alert.title");
        }
    }
}
