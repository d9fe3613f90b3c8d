/*
 * Drives the location screens through real widgets: the countries and cities pages, the picker
 * used by the settings, single row cells and the table. The fixture gives them a fake inventory, a
 * recording VPN facade, recorded alerts and events, and fixed latencies, so a click can be
 * followed from the widget through model and bridge to what was asked, sent or stored. Loads
 * finish on the Qt event loop, so tests wait for a condition before they read the lists. Many
 * expected ids and orders follow from the sequence in which the set-up creates its places, and
 * changing that sequence changes them.
 */
#include "app/account/SwitchAccountModel.h"
#include "app/core/User.h"
#include "app/core/screens/ElidedLabel.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/ThemeColors.h"
#include "app/locations/CitiesControllerModel.h"
#include "app/locations/CountriesModel.h"
#include "app/locations/LocationNotifications.h"
#include "app/locations/SettingsLocationSelectionDelegate.h"
#include "app/locations/ZephBPC.h"
#include "app/locations/screens/CitiesViewController.h"
#include "app/locations/screens/CountriesViewController.h"
#include "app/locations/screens/ExploreController.h"
#include "app/locations/screens/ExploreTabViewController.h"
#include "app/locations/screens/LocationTable.h"
#include "app/locations/screens/LocationToolbar.h"
#include "app/locations/screens/RowView.h"
#include "app/locations/screens/SettingsLocationViewController.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "tests/app/locations/LocationListTestSupport.h"
#include "tests/support/ScreenTest.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace locationtest;

namespace {

// The location screens over a scripted inventory of nine countries, a recording VPN facade,
// recording alerts and analytics, fixed latencies and the Qt main executor.
class LocationScreensTest : public testsupport::ScreenTest {
protected:
    // Names longer than a row has room for, as the service may send them.
    static constexpr const char* longCountryName =
        "United Kingdom of Great Britain and Northern Ireland";
    static constexpr const char* longCityName =
        "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch";

    void SetUp() override {
        ScreenTest::SetUp();
        keepEnglish({QString::fromLatin1(longCountryName)});
        User().setVpnUsername(std::string("alice"));
        // Favourites, ping switch and ping time start from known values. Ping is off, so a test
        // that needs it turns it on before it builds the page.
        PreservedPreferences().setFavorites({});
        PreservedPreferences().setEnablePing(false);
        PreservedPreferences().setPingedAt(std::nullopt);
        // One counter numbers the data centres of cities and countries alike, and a city's id is
        // 100 plus its number. The US cities take 1 to 3 and the US itself 4, the GB cities 5 and
        // 6 and GB 7, so Berlin is 8, with id 108. The tests use such ids directly, so a place
        // added in the middle shifts all later ones.
        std::int64_t dc = 0;
        auto place = [&](const char* slug, const char* name, std::vector<const char*> cityNames) {
            std::vector<std::shared_ptr<zephcore::ZephCity>> cities;
            for (const char* cityName : cityNames) {
                auto c = city(100 + ++dc, cityName, slug);
                c->data_centers = {dataCenter(dc)};
                cities.push_back(c);
            }
            auto c = country(slug, name, cities);
            // The country gets its data centre after its cities, so its number is always one above
            // that of its last city.
            c->dataCenters = {dataCenter(++dc)};
            return c;
        };
        manager->countries = std::vector{
            place("US", "United States", {"New York", "Los Angeles", "Denver"}),
            place("GB", longCountryName, {"London", longCityName}),
            place("DE", "Germany", {"Berlin", "Frankfurt"}),
            place("NL", "Netherlands", {"Amsterdam"}),
            place("FR", "France", {"Paris"}),
            place("JP", "Japan", {"Tokyo"}),
            place("CH", "Switzerland", {"Zürich"}),
            place("SE", "Sweden", {"Stockholm"}),
            place("CI", "Côte d'Ivoire", {}),
        };
        std::map<std::int64_t, std::int64_t> latencies;
        // Every seventh data centre gets no latency, which leaves the countries GB (7), FR (14)
        // and CI (21) unmeasured. The others lie between 9 and 168: centre 1 gets 9 + 37 = 46,
        // centre 5 gets 9 + 185 % 160 = 34.
        for (std::int64_t id = 1; id <= dc; ++id)
            if (id % 7 != 0)
                latencies[id] = 9 + (id * 37) % 160;
        ordering = std::make_unique<zephcore::LatencyOrdering>(
            std::make_shared<FixedLatencies>(latencies));
    }

    LocationScreenServices services() {
        // The latency ordering is passed as a bare pointer that the fixture owns, so no screen
        // built from these services may outlive the fixture.
        return {zeph,
                bridge,
                bridge->eventTracker,
                PreservedPreferences(),
                {mainQueue(), ordering.get(), alerts, nullptr}};
    }

    // The dark appearance, with the new palette delivered to every widget.
    static void useDarkAppearance() {
        setAppearance(AppPreferences::AppearanceOption::Dark);
        processEventsFor(std::chrono::milliseconds(50));
    }

    static std::shared_ptr<platform::QtMainExecutor> mainQueue() {
        // Created at the first call and then shared by all tests of the run, so that every screen
        // posts to the same queue.
        static auto queue = std::make_shared<platform::QtMainExecutor>();
        return queue;
    }

    std::vector<platform::json::Json> sent(const std::string& name) {
        return sentEvents(*tracking, name);
    }

    static std::vector<std::string> namesShown(const LocationTable& table) {
        std::vector<std::string> names;
        // A table has no cell for a row out of view, and rowView then gives null. This helper
        // therefore suits only short lists whose rows all have cells.
        for (int row = 0; row < table.rowCount(); ++row)
            names.push_back(table.rowView(row)->nameLabel()->text().toStdString());
        return names;
    }

    // The locations page shown at the main window's size, its countries loaded.
    std::unique_ptr<ExploreTabViewController> shownPage() {
        auto page = std::make_unique<ExploreTabViewController>(services());
        page->resize(360, 570);
        page->show();
        auto* countries = page->countriesViewController();
        // EXPECT is used because ASSERT cannot be used in a function that returns a value. If the
        // load never ends, the test is marked as failed but still gets its page.
        EXPECT_TRUE(waitUntil([&] {
            return !countries->model->fetching.get() && countries->tableView()->rowCount() == 9;
        }));
        return page;
    }

    std::shared_ptr<FakeZephBPCManager> manager = std::make_shared<FakeZephBPCManager>();
    std::shared_ptr<nettest::RecordingTracking> tracking =
        std::make_shared<nettest::RecordingTracking>();
    // Built from the manager and the tracking above, so it must stay declared after them. It has
    // no error sender, so these tests cannot check reports.
    std::shared_ptr<ZephBPC> bridge =
        std::make_shared<ZephBPC>(manager, nullptr, std::make_shared<EventTracker>(tracking));
    std::shared_ptr<FakeZephControl> zeph = std::make_shared<FakeZephControl>();
    std::shared_ptr<RecordingLocationAlerts> alerts = std::make_shared<RecordingLocationAlerts>();
    std::unique_ptr<zephcore::LatencyOrdering> ordering;
};

// Notes the id of each location the picker hands over. A null server is noted as "-", so a cleared
// choice would differ from no call at all.
struct RecordingSelection : SettingsLocationSelectionDelegate {
    void setAutoConnectLocation(ZephBPC::ServerPtr server) override {
        chosen.push_back(server ? server->id : "-");
    }
    std::vector<std::string> chosen;
};

} // namespace

TEST_F(LocationScreensTest, CountriesListSearchesAndConnectsToTheChosenRow) {
    auto page = shownPage();
    auto* screen = page->countriesViewController();
    auto* table = screen->tableView();
    // Rank order from the bundle's country list.
    EXPECT_EQ(namesShown(*table).front(), "United States");
    // A name longer than its row ends with "…" and shows whole as the row's tooltip.
    RowView* kingdom = table->rowView(table->rowOf("GB"));
    ASSERT_NE(kingdom, nullptr);
    auto* name = qobject_cast<ElidedLabel*>(kingdom->nameLabel());
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->isElided());
    EXPECT_EQ(name->text(), QString::fromLatin1(longCountryName));
    EXPECT_EQ(toolTipAt(*name, name->rect().center()).drawn.toStdString(), longCountryName);
    auto* request = screen->findChild<QPushButton*>(QStringLiteral("requestLocationButton"));
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(drawnUnderlined(*request, request->text())) << "the link under the list";
    saveScreenshot(*page, "locations-countries-light");

    screen->toolbar()->searchField()->setText(QStringLiteral("de"));
    EXPECT_TRUE(screen->searching.get());
    // Countries come before cities, each group in name order. Germany matches by its code and
    // Sweden by the letters inside its name, while a city also matches by the country code shown
    // after it.
    EXPECT_EQ(namesShown(*table), (std::vector<std::string>{"Germany", "Sweden", "Berlin, DE",
                                                            "Denver, US", "Frankfurt, DE"}));
    // A favourite marked elsewhere shows at once; the pointer lights its row.
    bridge->addFavorite(table->rows()[2], ZephBPC::FavoriteVia::Location);
    // A favourite's star has no hover area, so a count of zero shows that the row was redrawn as a
    // favourite.
    EXPECT_TRUE(waitUntil(
        [&] { return table->rowView(2)->favoriteButton()->hoverTrackingAreaCount() == 0; }));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(table->rowView(1), &enter);
    saveScreenshot(*page, "locations-search-light");
    // A quote and a backslash are typed first, since they could upset a search that builds an
    // expression from the text. Only the result of the last text is checked, and it is found
    // although its case differs.
    for (const char* text : {"\"", "\\", "CÔTE"})
        screen->toolbar()->searchField()->setText(QString::fromUtf8(text));
    EXPECT_EQ(namesShown(*table), std::vector<std::string>{"Côte d'Ivoire"});
    screen->toolbar()->searchField()->setText(QStringLiteral("zür"));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_TRUE(table->rowView(0)->hideArrowButton()); // a city found by a search

    table->onRowChosen(0);
    ASSERT_EQ(zeph->connects.size(), 1u);
    const auto& connect = zeph->connects[0];
    EXPECT_EQ(connect.server->name, "Zürich");
    EXPECT_EQ(connect.selectedInterface, SelectedInterface::Search);
    // A city chosen on the countries page still counts as a connection by country; only the cities
    // page reports City. The interface is Search because the field holds text.
    EXPECT_EQ(connect.connectVia, ConnectVia::Country);
    EXPECT_EQ(connect.screen, SelectedInterfaceScreen::Location);
    EXPECT_TRUE(connect.checkAlreadyConnected);

    // The facade refuses: the same location is connected.
    zeph->connectError = platform::Error{"VelmoraErrorDomain", -1002};
    // The same row is chosen again, this time with the facade set to fail, and the alert must
    // carry the name, the route, the screen and the interface of that attempt.
    table->onRowChosen(0);
    EXPECT_TRUE(waitUntil([&] { return !alerts->shown.empty(); }));
    EXPECT_EQ(alerts->shown.back(), "same Zürich Country Location Search");

    screen->toolbar()->searchField()->clear();
    // Emptying the field ends the search and brings all nine countries back without a new load.
    EXPECT_EQ(table->rowCount(), 9);
    useDarkAppearance();
    saveScreenshot(*page, "locations-countries-dark");
}

TEST_F(LocationScreensTest, SortMenuOffersLatencyOnlyWithPingOn) {
    auto page = shownPage();
    auto* screen = page->countriesViewController();
    // A menu shows the state at the moment it is made. The test therefore makes a new one after
    // each change and owns it through the pointer.
    std::unique_ptr<QMenu> menu(screen->makeSortMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->data().toLongLong(), 1);

    PreservedPreferences().setEnablePing(true);
    menu.reset(screen->makeSortMenu());
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[2]->data().toLongLong(), 2);
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("Latency"));

    // The first entry sorts by name, which puts Côte d'Ivoire first and United States last.
    menu->actions()[0]->trigger();
    EXPECT_EQ(namesShown(*screen->tableView()).front(), "Côte d'Ivoire");
    EXPECT_EQ(namesShown(*screen->tableView()).back(), "United States");

    // The menu marks the order the list is in, and only that one.
    const auto marked = [](QMenu& sortMenu) {
        std::vector<qlonglong> tags;
        for (QAction* action : sortMenu.actions()) {
            EXPECT_TRUE(action->isCheckable());
            if (action->isChecked())
                tags.push_back(action->data().toLongLong());
        }
        return tags;
    };
    // All three orders are selected, and after each one a new menu must have exactly that entry
    // checked.
    for (const qlonglong tag : {0, 2, 1}) {
        screen->sortPreferenceChanged(tag);
        menu.reset(screen->makeSortMenu());
        EXPECT_EQ(marked(*menu), std::vector<qlonglong>{tag});
    }
    auto* cities = page->citiesViewController();
    // The cities page keeps an order of its own, and its menu has only tags 0 and 1, so 2 is not
    // tried here.
    for (const qlonglong tag : {1, 0}) {
        cities->sortPreferenceChanged(tag);
        menu.reset(cities->makeSortMenu());
        EXPECT_EQ(marked(*menu), std::vector<qlonglong>{tag});
    }
}

TEST_F(LocationScreensTest, FilterMenuTogglesP2pAndRecordsTheFilters) {
    auto page = shownPage();
    auto* screen = page->countriesViewController();
    std::unique_ptr<QMenu> menu(screen->makeFilterMenu());
    // Making the menu is what records the click on the filter, before any entry is chosen.
    EXPECT_EQ(sent("app_click_filter").size(), 1u);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions()[0]->property("on").toBool());

    menu->actions()[0]->trigger();
    // Three of the nine countries offer P2P. The others are hidden, not removed, and return when
    // the filter is switched off.
    EXPECT_EQ(namesShown(*screen->tableView()),
              (std::vector<std::string>{"Netherlands", "Switzerland", "Sweden"}));
    EXPECT_EQ(sent("app_filter_list"),
              (std::vector<platform::json::Json>{{{"selected_filters_list", "p2p"}}}));

    menu.reset(screen->makeFilterMenu());
    // The new menu must know that the filter is on, because triggering its entry is meant to
    // switch it off again.
    EXPECT_TRUE(menu->actions()[0]->property("on").toBool());
    menu->actions()[0]->trigger();
    EXPECT_EQ(screen->tableView()->rowCount(), 9);
    EXPECT_EQ(sent("app_filter_list").size(), 1u); // switching off records nothing
}

TEST_F(LocationScreensTest, RequestingALocationRecordsTheSearchAndClearsItAfterwards) {
    auto page = shownPage();
    auto* screen = page->countriesViewController();
    // The first request is made with an empty field and no filter, which must be recorded as an
    // empty text and "none".
    screen->requestLocationClicked();
    screen->toolbar()->searchField()->setText(QStringLiteral("Lima"));
    // Sets the filter directly in the model instead of through the menu, so that the second
    // request has both a text and a filter to record.
    screen->model->filterValue[0].status = true;
    screen->requestLocationClicked();
    EXPECT_EQ(sent("app_submit_request_location"),
              (std::vector<platform::json::Json>{
                  {{"search_bar_content", ""}, {"search_filter", "none"}},
                  {{"search_bar_content", "Lima"}, {"search_filter", "p2p"}}}));
    EXPECT_EQ(alerts->shown, (std::vector<std::string>{"request  / none", "request Lima / p2p"}));
    // The field keeps its text while the alert is open and is cleared only when the alert's
    // completion runs.
    alerts->requestCompletion();
    EXPECT_TRUE(screen->toolbar()->searchField()->text().isEmpty());
}

TEST_F(LocationScreensTest, CityButtonOpensTheCountrysCitiesAndBackReturns) {
    PreservedPreferences().setEnablePing(true);
    // Stored before the page is built, so the load itself has to mark the row. The id is 100 plus
    // Berlin's place in the set-up's count, 8.
    PreservedPreferences().setFavorites({cityRow("108", "DE")}); // Berlin
    auto page = shownPage();
    auto* countries = page->countriesViewController();
    const int germany = countries->tableView()->rowOf("DE");
    ASSERT_GE(germany, 0);
    countries->tableView()->rowView(germany)->arrowButton()->click();

    // The click on the arrow switches the tab at once, and the country's name is already in the
    // title before its cities have loaded.
    EXPECT_EQ(page->currentIndex(), ExploreTabViewController::citiesTab);
    auto* cities = page->citiesViewController();
    EXPECT_EQ(cities->model->countryName.get(), std::optional<std::string>("Germany"));
    EXPECT_EQ(cities->titleLabel()->text(), QStringLiteral("Germany"));
    EXPECT_TRUE(waitUntil([&] { return !cities->model->fetching.get(); }));
    EXPECT_EQ(cities->tableView()->rowCount(), 2);
    EXPECT_EQ(sent("app_cities_viewed"),
              (std::vector<platform::json::Json>{{{"country", "Germany"}}}));
    // A stored favourite is drawn as one.
    const int berlin = cities->tableView()->rowOf("108");
    ASSERT_GE(berlin, 0);
    EXPECT_TRUE(cities->tableView()->rows()[static_cast<std::size_t>(berlin)]->favorite);
    // The pointer over the other row's star as the list opens: the star stays, filled while
    // hovered, empty again once the pointer leaves.
    MoButton* star = cities->tableView()->rowView(1 - berlin)->favoriteButton();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(star, &enter);
    EXPECT_FALSE(star->icon().isNull());
    // The cache key identifies the pixmap, so equal keys mean that the button shows that very
    // image.
    EXPECT_EQ(star->icon().cacheKey(), star->hoverImage.cacheKey());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(star, &leave);
    EXPECT_FALSE(star->icon().isNull());
    EXPECT_EQ(star->icon().cacheKey(), star->normalImage.cacheKey());
    // Were both images the same, the two comparisons above would pass without showing anything.
    EXPECT_NE(star->normalImage.cacheKey(), star->hoverImage.cacheKey());
    std::unique_ptr<QMenu> menu(cities->makeSortMenu());
    // Ping is on here, yet the cities menu still offers two orders: latency belongs to the
    // countries page alone.
    EXPECT_EQ(menu->actions().size(), 2);

    cities->tableView()->onRowChosen(0);
    ASSERT_EQ(zeph->connects.size(), 1u);
    // Unlike the search case, a row chosen here is reported as a connection by city, from the
    // list.
    EXPECT_EQ(zeph->connects[0].connectVia, ConnectVia::City);
    EXPECT_EQ(zeph->connects[0].selectedInterface, SelectedInterface::List);

    saveScreenshot(*page, "locations-cities-light");
    useDarkAppearance();
    saveScreenshot(*page, "locations-cities-dark");

    cities->backButton()->click();
    EXPECT_EQ(page->currentIndex(), ExploreTabViewController::countriesTab);
}

TEST_F(LocationScreensTest, PingRefreshViewShowsTheLastPingAndWaitsForTheNext) {
    PreservedPreferences().setEnablePing(true);
    auto page = shownPage();
    auto* explore = page->exploreController();
    EXPECT_TRUE(explore->bar()->isVisible());
    // The label changes from "N/A" once the first load has been pinged, so this waits for that to
    // finish before refreshing again.
    EXPECT_TRUE(waitUntil([&] { return explore->lastPing.get() != "N/A"; }));
    EXPECT_TRUE(explore->lastPingLabel()->text().startsWith(QStringLiteral("Last ping: ")));
    saveScreenshot(*page, "locations-countries-ping-light");

    storetest::Recorder refresh(refreshPingValuesNotification);
    explore->refreshButton()->click();
    // The flag is set and the notification posted within the click itself, so neither needs a
    // wait; only the end of the refresh does.
    EXPECT_TRUE(explore->refreshing.get());
    EXPECT_EQ(refresh.received.size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return !explore->refreshing.get(); }));

    // A load that fails, and one an account switch drops, give the button back too.
    const auto pingedAt = PreservedPreferences().pingedAt();
    auto* countries = page->countriesViewController();
    // With no list to give, the next load ends in an error, and the button must become usable
    // again all the same.
    manager->countries.reset();
    explore->refreshButton()->click();
    EXPECT_FALSE(explore->refreshButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return explore->refreshButton()->isEnabled(); }));
    // Answers are held before the click so that the load stays open. The wait for fetching makes
    // sure that the account change finds a load under way to drop.
    manager->holdAnswers = true;
    explore->refreshButton()->click();
    EXPECT_TRUE(waitUntil([&] { return countries->model->fetching.get(); }));
    platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
    EXPECT_TRUE(waitUntil([&] { return explore->refreshButton()->isEnabled(); }));
    EXPECT_EQ(PreservedPreferences().pingedAt(), pingedAt);
    // Holding is switched off before the held answer is released. It arrives after the button has
    // been given back and must not count as a new ping.
    manager->holdAnswers = false;
    manager->answerHeld(); // the old account's answer, which the list drops
    EXPECT_EQ(PreservedPreferences().pingedAt(), pingedAt);

    // Switching ping off hides the whole bar while the page stays open.
    platform::NotificationCenter::defaultCenter().post(enablePingChangedNotification, false);
    EXPECT_TRUE(waitUntil([&] { return !explore->bar()->isVisible(); }));
}

TEST_F(LocationScreensTest, PickerHandsOverTheChosenCityAndIgnoresADeselection) {
    // Declared before the picker, which keeps a bare pointer to it, so that it is destroyed after
    // the picker.
    RecordingSelection selection;
    SettingsLocationViewController picker(SettingsLocationModel{bridge});
    picker.delegate = &selection;
    picker.show();
    ASSERT_TRUE(waitUntil([&] { return picker.tableView()->rowCount() == 9; }));
    EXPECT_EQ(picker.titleLabel()->text(), QStringLiteral("All Countries"));
    EXPECT_FALSE(picker.tableView()->rowView(0)->favoriteButton()->isVisible());
    saveScreenshot(picker, "locations-picker-light");

    // Row -1 stands for a deselection and 99 lies beyond the list. Neither may reach the delegate
    // or close the picker.
    picker.selectionChanged(-1);
    picker.selectionChanged(99);
    EXPECT_TRUE(selection.chosen.empty());
    EXPECT_TRUE(picker.isVisible());

    // Opens the cities of a row inside the same picker: the title, the table and the flag below
    // change together, and going back restores the countries it already has.
    picker.moreButtonClicked(picker.tableView()->rowOf("DE"));
    EXPECT_EQ(picker.titleLabel()->text(), QStringLiteral("Germany"));
    EXPECT_TRUE(picker.showingCities.get());
    EXPECT_EQ(namesShown(*picker.tableView()),
              (std::vector<std::string>{"Berlin, DE", "Frankfurt, DE"}));
    picker.backButtonClicked();
    EXPECT_EQ(picker.tableView()->rowCount(), 9);
    EXPECT_EQ(manager->askedProtocols.size(), 1u); // no new load

    // A long country's name in the title and a long city's in its row end with "…".
    QTest::mouseClick(picker.tableView()->rowView(picker.tableView()->rowOf("GB"))->arrowButton(),
                      Qt::LeftButton);
    auto* title = qobject_cast<ElidedLabel*>(picker.titleLabel());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromLatin1(longCountryName));
    EXPECT_TRUE(title->isElided());
    EXPECT_EQ(toolTipAt(*title, title->rect().center()).drawn.toStdString(), longCountryName);
    saveScreenshot(picker, "locations-picker-long-names-light");
    QTest::mouseClick(picker.backButton(), Qt::LeftButton);

    // A country without cities opens as an empty list, and the way back must still work from
    // there.
    picker.moreButtonClicked(picker.tableView()->rowOf("CI"));
    EXPECT_EQ(picker.tableView()->rowCount(), 0);
    picker.backButtonClicked();
    picker.moreButtonClicked(picker.tableView()->rowOf("US"));
    // The index refers to the list now shown, the cities of the US. Row 1 is the second city of
    // the set-up, so its id is 100 + 2.
    picker.selectionChanged(1);
    EXPECT_EQ(selection.chosen, std::vector<std::string>{"102"}); // Los Angeles
    // A valid choice hands over the city and also closes the dialog as accepted.
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_FALSE(picker.isVisible());
}

TEST_F(LocationScreensTest, RowCellsFollowTheirRowType) {
    RowView cell;
    cell.zephBPC = bridge;
    cell.resize(360, 48);
    cell.show();
    auto dedicated = countryRow("DIP");
    dedicated->type = ServerType::DedicatedIp;
    const std::tuple<ServerPtr, RowView::RowType, bool, bool> cases[] = {
        // row, row type, favourite button shown, arrow shown
        {dedicated, RowView::RowType::Country, false, true},
        {dedicated, RowView::RowType::Favorite, false, true},
        {countryRow("DE"), RowView::RowType::Country, true, true},
        {cityRow("107"), RowView::RowType::City, true, false},
        {cityRow("107"), RowView::RowType::Recent, true, true},
    };
    // One cell goes through all cases, as the table reuses its cells, so each call has to undo
    // what the case before it showed or hid. A dedicated IP row has no star whatever its row type,
    // and only the City type hides the arrow.
    for (const auto& [row, rowType, favorite, arrow] : cases) {
        cell.configure({row, rowType});
        EXPECT_EQ(cell.favoriteButton()->isVisible(), favorite) << row->id;
        EXPECT_EQ(cell.arrowButton()->isVisible(), arrow) << row->id;
    }

    // A non-favourite keeps one hover area however often it is configured; a favourite none.
    auto germany = countryRow("DE");
    cell.configure({germany, RowView::RowType::Country});
    cell.configure({germany, RowView::RowType::Country});
    EXPECT_EQ(cell.favoriteButton()->hoverTrackingAreaCount(), 1);
    germany->favorite = true;
    cell.configure({germany, RowView::RowType::Country});
    EXPECT_EQ(cell.favoriteButton()->hoverTrackingAreaCount(), 0);

    // Hover lights the background box.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&cell, &enter);
    EXPECT_EQ(cell.backgroundBox()->palette().color(QPalette::Window),
              ThemeColors::color(themeColorName::CardTint));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&cell, &leave);
    // When the pointer leaves, the box must return to the cell's own background colour and not
    // keep the tint.
    EXPECT_EQ(cell.backgroundBox()->palette().color(QPalette::Window), cell.backgroundColor);

    // Favourite clicks by row type.
    auto recent = cityRow("107");
    // Three cells are clicked in turn. The Recent and Country rows become favourites, while a
    // click in a Favorite row removes it, going by the row type even though this row's flag is not
    // set.
    cell.configure({recent, RowView::RowType::Recent});
    cell.favoriteButton()->click();
    auto stale = countryRow("FR");
    cell.configure({stale, RowView::RowType::Favorite});
    cell.favoriteButton()->click();
    auto country = countryRow("NL");
    cell.configure({country, RowView::RowType::Country});
    cell.favoriteButton()->click();
    EXPECT_TRUE(recent->favorite);
    EXPECT_FALSE(stale->favorite);
    // Three clicks give two events, because only marking is recorded. The "via" value is Recent
    // for the first, and Location for the row in the countries list.
    EXPECT_EQ(sent("app_mark_favorite").size(), 2u);
    EXPECT_EQ(sent("app_mark_favorite")[0].value("via", ""), "Recent");
    EXPECT_EQ(sent("app_mark_favorite")[1].value("via", ""), "Location");
    cell.favoriteButton()->click(); // now a favourite: removed
    EXPECT_FALSE(country->favorite);
}

TEST_F(LocationScreensTest, ALongListKeepsCellsForTheRowsInViewAndScrollsThem) {
    Servers rows;
    // Far more rows than fit, so a table that made a cell for each of them would fail the limit
    // below.
    for (int i = 0; i < 2000; ++i)
        rows.push_back(std::make_shared<Server>(std::to_string(i), "City " + std::to_string(i),
                                                ServerType::City, "US"));
    LocationTable table;
    std::vector<int> chosen;
    table.onRowChosen = [&](int row) { chosen.push_back(row); };
    table.resize(360, 480);
    table.show();
    table.setRows(rows);
    ASSERT_NE(table.rowView(0), nullptr);
    EXPECT_EQ(table.rowView(1500), nullptr);
    // Only the rows in view, and perhaps a few more, have cells, so the number of widgets does not
    // grow with the list.
    EXPECT_LE(table.findChildren<RowView*>().size(), 12);

    table.scrollToRow(1500);
    ASSERT_NE(table.rowView(1500), nullptr);
    EXPECT_EQ(table.rowView(1500)->nameLabel()->text(), QStringLiteral("City 1500, US"));
    // The row scrolled to lands at the upper edge, and the cell of row 0 has been given up or
    // reused for another row.
    EXPECT_EQ(table.rowView(1500)->geometry().top(), 0);
    EXPECT_EQ(table.rowView(0), nullptr);
    // A reused cell must report the row it shows now, not the one it was first made for.
    table.rowView(1501)->onChosen();
    EXPECT_EQ(chosen, std::vector<int>{1501});

    // The list shrinks while scrolled far beyond its new end. The table has to go back to the top,
    // or the three rows left would lie out of view.
    table.setRows({rows.begin(), rows.begin() + 3});
    EXPECT_EQ(table.rowView(0)->nameLabel()->text(), QStringLiteral("City 0, US"));
    EXPECT_EQ(table.rowView(0)->geometry().top(), 0);
    EXPECT_EQ(table.rowView(3), nullptr);
}

TEST_F(LocationScreensTest, ALocationNameFromTheInventoryShowsAsPlainText) {
    RowView cell;
    cell.zephBPC = bridge;
    cell.resize(360, 48);
    // A QLabel left to its default format draws text that looks like markup as rich text. Names
    // come from the inventory, so the cell must show each character as it is written.
    const QString hostile = hostileMarkup();
    cell.configure({std::make_shared<Server>("X", hostile.toStdString(), ServerType::Country, "DE"),
                    RowView::RowType::Country});
    cell.show();
    expectShownAsPlainText(cell, hostile);
}
