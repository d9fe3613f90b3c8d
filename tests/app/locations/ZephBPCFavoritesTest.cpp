/*
 * Checks how the bridge maintains favourites and recents and how it reads the bundled country
 * list. Most tests seed the stores directly, attach a recorder, make one bridge call, and then
 * compare the stored lists, the notifications and the analytics events. The same row may be stored
 * in several places at once, so the tests look at the copies as well as at the list that was
 * changed. The last test leaves the fixture aside and compares the bundled list with a generated
 * inventory.
 */
#include "app/locations/ZephBPC.h"
#include "tests/app/locations/LocationTestSupport.h"
#include "tools/inventorygen/InventoryGenerator.h"

using namespace locationtest;
using Json = platform::json::Json;
using storetest::Recorder;

namespace {

const ZephBPC::FavoritesUpdate& payloadOf(const platform::Notification& notification) {
    const auto* payload = notification.objectAs<ZephBPC::FavoritesUpdate>();
    EXPECT_NE(payload, nullptr);
    // A static fallback lets a notification without a payload fail the expectation above and still
    // return a valid reference, where dereferencing null would end the whole test run.
    static const ZephBPC::FavoritesUpdate none;
    return payload ? *payload : none;
}

AppPreferences::LastConnection lastFavoriteConnectionTo(ServerPtr server) {
    return {SelectedInterface::Favorite, ConnectVia::Country, SelectedInterfaceScreen::Dashboard,
            ConnectionInitiatedBy::User, std::move(server),   std::nullopt};
}

} // namespace

// Covers the limit of three, the move of a repeated row to the front, and the notification sent
// for each add.
TEST_F(LocationTest, RecentsKeepThreeNewestFirstWithoutRepeats) {
    struct Step {
        const char* add;
        std::vector<std::string> expected;
    };
    struct Case {
        const char* what;
        std::vector<std::string> start;
        std::vector<Step> steps;
    };
    // Steps build on one another within a case. In the first, D pushes C out of A, B, C; B then
    // moves up to give B, D, A; adding B again changes nothing in the order but still has to post
    // one update. The third case starts with A stored twice and expects a single A afterwards.
    const Case cases[] = {
        {"full list",
         {"A", "B", "C"},
         {{"D", {"D", "A", "B"}}, {"B", {"B", "D", "A"}}, {"B", {"B", "D", "A"}}}},
        {"a listed row moves up", {"A", "B", "C"}, {{"B", {"B", "A", "C"}}}},
        {"every entry of the id goes", {"A", "A", "B"}, {{"A", {"A", "B"}}}},
        {"empty", {}, {{"A", {"A"}}}},
    };
    for (const auto& c : cases) {
        Servers start;
        for (const auto& id : c.start)
            start.push_back(countryRow(id));
        // Written straight to the store, since addToRecents() could not produce a list that has
        // the same id twice.
        preferences().setRecents(start);
        for (const auto& step : c.steps) {
            // Created anew for each step and after the seeding, so the count below covers one add.
            Recorder updates(PreservedPreferences::recentsUpdatedNotification);
            bridge->addToRecents(countryRow(step.add));
            EXPECT_EQ(ids(preferences().recents()), step.expected) << c.what << " + " << step.add;
            EXPECT_EQ(updates.received.size(), 1u) << c.what << " + " << step.add;
        }
    }
}

TEST_F(LocationTest, ViaModesNameWhereTheFavouriteWasMarked) {
    using Via = ZephBPC::FavoriteVia;
    // The casts give values outside the enumeration, one above and one below; both must fall back
    // to "Recent".
    const std::pair<Via, const char*> cases[] = {
        {Via::Location, "Location"},         {Via::Recent, "Recent"},
        {Via::Connecting, "Connecting"},     {Via::Connected, "Connected"},
        {Via::Disconnected, "Disconnected"}, {static_cast<Via>(5), "Recent"},
        {static_cast<Via>(-1), "Recent"},
    };
    for (const auto& [via, text] : cases)
        EXPECT_EQ(ZephBPC::viaText(via), text) << static_cast<int>(via);
}

TEST_F(LocationTest, AddingAFavouriteMarksTheRowEveryStoredCopyAndTellsObservers) {
    // DE is absent from the favourites but has a copy in the recents, the recommended server, the
    // server waiting to be added and the last connection. Adding it must reach those four places
    // too.
    preferences().setFavorites({countryRow("FR")});
    preferences().setRecents({countryRow("NL"), countryRow("DE")});
    appPreferences().setRecommendedServer(countryRow("DE"));
    appPreferences().setServerToAddInRecent(countryRow("DE"));
    appPreferences().setLastConnection(lastFavoriteConnectionTo(countryRow("DE")));
    // Attached after the seeding so that notifications caused by the setup are not counted.
    Recorder favoritesUpdated(ZephBPC::favoritesUpdatedNotification);
    Recorder recommendedUpdated(AppPreferences::recommendedServerUpdatedNotification);

    const auto de = countryRow("DE");
    // A latency the stored copies lack. Finding 9 in the recents later shows that the copy took
    // over the row's data and not just its mark.
    de->latency = 9;
    bridge->addFavorite(de, ZephBPC::FavoriteVia::Connected);

    EXPECT_TRUE(de->favorite);
    const auto favorites = preferences().favorites();
    ASSERT_EQ(ids(favorites), (std::vector<std::string>{"FR", "DE"}));
    EXPECT_TRUE(favorites[1]->favorite);
    // Asked with a fresh row whose own mark is unset, so the answer has to come from the stored
    // ids.
    EXPECT_TRUE(bridge->isFavorite(*countryRow("DE")));
    EXPECT_EQ(preferences().recents()[1]->latency, 9);
    EXPECT_TRUE(preferences().recents()[1]->favorite);
    EXPECT_TRUE(appPreferences().recommendedServer()->favorite);
    EXPECT_TRUE(appPreferences().serverToAddInRecent()->favorite);
    EXPECT_TRUE(appPreferences().lastConnection()->server->favorite);
    EXPECT_EQ(recommendedUpdated.received.size(), 1u);

    ASSERT_EQ(favoritesUpdated.received.size(), 1u);
    const auto& payload = payloadOf(favoritesUpdated.received[0]);
    EXPECT_TRUE(payload.added);
    // Compares pointers: observers get the very row that was passed in, while the list in the
    // payload is compared by id.
    EXPECT_EQ(payload.object, de);
    EXPECT_EQ(ids(payload.list), (std::vector<std::string>{"FR", "DE"}));
    EXPECT_TRUE(favoritesUpdated.received[0].userInfo.empty());

    // Comparing the whole vector also proves that a single event was sent. Its name is the row's
    // display name, not its id.
    EXPECT_EQ(sent("app_mark_favorite"),
              std::vector<Json>{
                  Json({{"name", "Country DE"}, {"type", "Country"}, {"via", "Connected"}})});
}

TEST_F(LocationTest, TheFavouriteEventNamesTheRowsType) {
    // The reported words are not always the enumerator names: FastestServer is sent as
    // "SmartConnect".
    const std::pair<ServerType, const char*> cases[] = {{ServerType::Country, "Country"},
                                                        {ServerType::City, "City"},
                                                        {ServerType::FastestServer, "SmartConnect"},
                                                        {ServerType::DedicatedIp, "DedicatedIp"}};
    // Gives the ids id0 to id3. They must differ, because adding an id that is already stored
    // sends no event.
    int n = 0;
    for (const auto& [type, text] : cases)
        bridge->addFavorite(std::make_shared<Server>("id" + std::to_string(n++), "Row", type, "US"),
                            ZephBPC::FavoriteVia::Recent);
    const auto events = sent("app_mark_favorite");
    // Stops the test here on a wrong count, as the loop below indexes both the events and the
    // cases up to 4.
    ASSERT_EQ(events.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i]["type"], cases[i].second);
        EXPECT_EQ(events[i]["via"], "Recent");
    }
}

TEST_F(LocationTest, AddingAnIdAlreadyStoredOnlyShowsTheMarkAgain) {
    preferences().setFavorites({countryRow("FR"), countryRow("DE")});
    // The raw stored bytes, so the comparison further down notices a change in a row's data even
    // when the ids and their order stay the same.
    const auto stored = defaults().dataForKey(PreservedPreferences().key("favorites"));
    Recorder favoritesUpdated(ZephBPC::favoritesUpdatedNotification);
    // A row whose mark went stale: the star was drawn empty.
    const auto de = countryRow("DE");
    bridge->addFavorite(de, ZephBPC::FavoriteVia::Location);

    EXPECT_TRUE(de->favorite);
    EXPECT_EQ(ids(preferences().favorites()), (std::vector<std::string>{"FR", "DE"}));
    EXPECT_EQ(defaults().dataForKey(PreservedPreferences().key("favorites")), stored);
    // No event, since nothing was newly marked, but one notification still goes out below so that
    // a star drawn empty is drawn again.
    EXPECT_TRUE(sent("app_mark_favorite").empty());
    ASSERT_EQ(favoritesUpdated.received.size(), 1u);
    EXPECT_TRUE(payloadOf(favoritesUpdated.received[0]).added);
    EXPECT_EQ(ids(payloadOf(favoritesUpdated.received[0]).list),
              (std::vector<std::string>{"FR", "DE"}));
}

TEST_F(LocationTest, RemovingAFavouriteUnmarksItsCopiesAndLeavesOthersAlone) {
    preferences().setFavorites({countryRow("FR"), countryRow("DE"), countryRow("NL")});
    preferences().setRecents({countryRow("DE")});
    auto recommended = countryRow("DE");
    recommended->favorite = true;
    appPreferences().setRecommendedServer(recommended);
    // The last connection goes to NL, a different favourite. Removing DE must leave that record as
    // it is, down to its stored bytes.
    auto other = countryRow("NL");
    other->favorite = true;
    appPreferences().setLastConnection(lastFavoriteConnectionTo(other));
    const auto storedLast = defaults().dataForKey("AppPreference.lastConnection");
    Recorder favoritesUpdated(ZephBPC::favoritesUpdatedNotification);

    const auto de = countryRow("DE");
    // Set by hand because countryRow() makes an unmarked row; without this the check that the mark
    // was cleared would prove nothing.
    de->favorite = true;
    bridge->removeFavorite(de);

    EXPECT_FALSE(de->favorite);
    EXPECT_EQ(ids(preferences().favorites()), (std::vector<std::string>{"FR", "NL"}));
    EXPECT_FALSE(preferences().recents()[0]->favorite);
    EXPECT_FALSE(appPreferences().recommendedServer()->favorite);
    EXPECT_EQ(defaults().dataForKey("AppPreference.lastConnection"), storedLast);
    ASSERT_EQ(favoritesUpdated.received.size(), 1u);
    EXPECT_FALSE(payloadOf(favoritesUpdated.received[0]).added);
    EXPECT_EQ(ids(payloadOf(favoritesUpdated.received[0]).list),
              (std::vector<std::string>{"FR", "NL"}));
    // Removal is silent in analytics: the event belongs to marking alone.
    EXPECT_TRUE(sent("app_mark_favorite").empty());
}

TEST_F(LocationTest, RefreshingARowThatIsNoFavouriteStoresAndPostsNothing) {
    preferences().setFavorites({countryRow("FR")});
    preferences().setRecents({countryRow("DE")});
    // Without a name the recorder takes in notifications of every name, so an unexpected one of
    // another kind fails the test as well.
    Recorder everything;
    // DE is stored in the recents but not in the favourites, and NL is in neither list. Neither
    // call may add the missing row.
    bridge->refreshFavorite(countryRow("DE"));
    bridge->updateRecent(countryRow("NL"));
    EXPECT_TRUE(everything.received.empty());

    auto fr = countryRow("FR");
    fr->latency = 4;
    bridge->refreshFavorite(fr);
    EXPECT_EQ(preferences().favorites()[0]->latency, 4);
    // The recorder has been listening since before the first two calls, so this single name also
    // confirms that they stayed quiet.
    EXPECT_EQ(everything.names(), std::vector<std::string>{"FavoritesUpdated"});
}

TEST_F(LocationTest, LoadingTheBundleListSetsP2pOnFavouritesAndRecentsOncePerFavourite) {
    // X turns peer-to-peer on and Y turns it off, so both directions of the change are tested; the
    // unknown "note" key must not make the list invalid.
    writeCountries(R"({"X": {"priority": 5, "is_p2p": true, "note": "ignored"},
        "Y": {"priority": 1, "is_p2p": false}})");
    auto x = countryRow("X");
    // Differs from the 5 in the bundle list. It has to stay 2, because loading copies the p2p flag
    // to stored rows but not the priority.
    x->priority = 2;
    // The city has country code X but id 12. Entries are matched by row id, so it does not inherit
    // the flag of its country.
    preferences().setFavorites({x, cityRow("12", "X")});
    auto y = countryRow("Y");
    y->p2p = true;
    preferences().setRecents({y, countryRow("X")});
    Recorder favoritesUpdated(ZephBPC::favoritesUpdatedNotification);

    const auto list = bridge->loadLocalCountries();

    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (ZephBPC::LocalCountries{{"X", {5, true}}, {"Y", {1, false}}}));
    const auto favorites = preferences().favorites();
    EXPECT_TRUE(favorites[0]->p2p);
    EXPECT_EQ(favorites[0]->priority, 2);
    EXPECT_FALSE(favorites[1]->p2p);
    EXPECT_EQ(favorites[1]->priority, 0);
    // Two favourites give two notifications, even though the city's flag does not change. They are
    // posted with `added` false, as nothing became a favourite.
    ASSERT_EQ(favoritesUpdated.received.size(), 2u);
    EXPECT_FALSE(payloadOf(favoritesUpdated.received[0]).added);
    const auto recents = preferences().recents();
    EXPECT_FALSE(recents[0]->p2p);
    EXPECT_TRUE(recents[1]->p2p);
}

TEST_F(LocationTest, AMalformedBundleListGivesNothingAndLeavesTheListsAlone) {
    auto x = countryRow("X");
    // Starts as true so that a failed load that wrongly cleared the flag would show up in the
    // stored list.
    x->p2p = true;
    preferences().setFavorites({x});
    const auto stored = defaults().arrayForKey("alice.favorites");
    EXPECT_FALSE(bridge->loadLocalCountries()); // no resource
    // One bad entry rejects the whole list: in the first text X is valid, but Y lacks a key. Types
    // are strict as well, so 1 is not accepted as a boolean, nor "5" or 5.5 as a priority. The
    // rest have the wrong shape, a missing brace or no text.
    const char* malformed[] = {
        R"({"X": {"priority": 5, "is_p2p": true}, "Y": {"priority": 1}})",
        R"({"X": {"priority": 5, "is_p2p": 1}})",
        R"({"X": {"priority": "5", "is_p2p": true}})",
        R"({"X": {"priority": 5.5, "is_p2p": true}})",
        R"({"X": [5, true]})",
        R"([{"X": {"priority": 5, "is_p2p": true}}])",
        R"({"X": {"priority": 5, "is_p2p": true})",
        "",
    };
    for (const char* text : malformed) {
        writeCountries(text);
        Recorder everything;
        EXPECT_FALSE(bridge->loadLocalCountries()) << text;
        // Decodes the same text directly, so the failure is tied to the content and not to finding
        // or reading the file.
        EXPECT_FALSE(ZephBPC::decodeLocalCountries(text)) << text;
        EXPECT_TRUE(everything.received.empty()) << text;
        EXPECT_EQ(defaults().arrayForKey("alice.favorites"), stored) << text;
    }
    // An object without entries is valid and gives an empty list, which callers can tell apart
    // from the missing result of malformed text.
    EXPECT_EQ(ZephBPC::decodeLocalCountries("{}"), ZephBPC::LocalCountries{});
}

TEST(BundleCountryList, CoversEveryCountryOfTheSampleInventories) {
    // Clears the bundle override so that the lookup finds the app's own countries.json and not one
    // written by a fixture.
    platform::Bundle::setMainForTesting(nullptr);
    const auto path = platform::Bundle::main()->pathForResource("countries", "json");
    ASSERT_TRUE(path);
    const auto list = ZephBPC::decodeLocalCountries(testsupport::readFile(*path));
    ASSERT_TRUE(list);
    inventorygen::Options options;
    options.size = inventorygen::Size::L; // S and M are its first countries
    const auto inventory = inventorygen::generateInventory(options);
    // A fixed count keeps the loop from passing on an empty or shortened inventory.
    ASSERT_EQ(inventory["countries"].size(), 250u);
    for (const auto& country : inventory["countries"])
        EXPECT_TRUE(list->count(country["country"].get<std::string>()))
            << country["country"].dump();
    // The loop shows that no inventory country is missing from the list; the equal size then rules
    // out extra entries, provided the inventory has no country twice.
    EXPECT_EQ(list->size(), 250u);
}
