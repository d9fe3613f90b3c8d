/*
 * Checks how the left panel turns stored servers into rows, how clicked rows become connection
 * requests, and which alert follows a failed one. Tests write to the preference stores, then
 * refresh the model or post a notice, and read its observable values. Rebuilt rows land only when
 * the manual executor runs. Clicks are checked against the requests recorded by the fake control,
 * and the retry from an alert against those recorded by a second facade.
 */
#include "app/ui/main/LeftPanelViewModel.h"

#include "app/core/AppPreferences.h"
#include "app/core/PreservedPreferences.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/PanelConnect.h"
#include "app/ui/settings/GeneralModel.h"
#include "tests/app/ui/main/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using paneltest::server;
using RowType = ListItem::RowType;
using Connect = FakeZephControl::Connect;

class LeftPanelViewModelTest : public paneltest::PanelTest {
protected:
    // The model gets its own preference objects, while the tests write through temporaries of the
    // same classes. Both reach the same underlying stores, so a test can change a preference after
    // the model was made.
    std::unique_ptr<LeftPanelViewModel> makeModel() {
        return std::make_unique<LeftPanelViewModel>(zeph, PreservedPreferences(), AppPreferences(),
                                                    User());
    }

    // The rows as "header <title>", "empty <message>" and "<row type> <name>".
    static std::vector<std::string> describe(const std::vector<LeftPanelViewModel::Row>& rows) {
        // Indexed by the numeric value of the row type, so the order has to follow the enum. A new
        // enumerator needs its name here, or the lookup reads the wrong name or runs past the
        // array.
        static const char* types[] = {"Recent",        "Favorite", "Country",    "City",
                                      "FastestServer", "NotSet",   "DedicatedIp"};
        std::vector<std::string> lines;
        for (const auto& row : rows) {
            // The header and message alternatives are themselves pointers, so get_if gives a
            // pointer to a pointer and the name takes two dereferences. The last branch may use
            // std::get, as only a ListItem is left by then.
            if (const auto* header = std::get_if<0>(&row))
                lines.push_back("header " + (*header)->name);
            else if (const auto* empty = std::get_if<1>(&row))
                lines.push_back("empty " + (*empty)->message);
            else {
                const auto& item = std::get<ListItem>(row);
                lines.push_back(std::string(types[static_cast<int>(item.rowType)]) + " " +
                                item.server->name);
            }
        }
        return lines;
    }
};

TEST_F(LeftPanelViewModelTest, RowsFollowTheStoresInSectionOrder) {
    const auto recentHeader = "header " + t("left.panel.recent.section.title");
    const auto favoriteHeader = "header " + t("left.panel.favorite.section.title");
    const auto dedicatedHeader = "header " + t("left.panel.dedicatedIp.section.title");
    const auto recommendedHeader = "header " + t("left.panel.recommended.server.section.title");
    const auto noRecents = "empty " + t("empty.recents");
    const auto noFavorites = "empty " + t("empty.favorites");

    struct Case {
        const char* name;
        bool dedicated;
        bool recommended;
        ZephBPC::Servers recents;
        ZephBPC::Servers favorites;
        std::vector<std::string> rows;
    };
    // The dedicated and recommended sections vanish with their header when nothing is stored,
    // while recents and favorites keep theirs and show an "empty" row instead. The recommended
    // server is stored as a City yet listed as "FastestServer Paris", so the row type comes from
    // the section, not from the server.
    const std::vector<Case> cases = {
        {"nothing stored",
         false,
         false,
         {},
         {},
         {recentHeader, noRecents, favoriteHeader, noFavorites}},
        {"dedicated and recommended first",
         true,
         true,
         {server("2", "Berlin", ZephBPC::ServerType::City)},
         {},
         {dedicatedHeader, "DedicatedIp Dedicated", recommendedHeader, "FastestServer Paris",
          recentHeader, "Recent Berlin", favoriteHeader, noFavorites}},
        {"recommended only, lists in stored order",
         false,
         true,
         {server("3", "Japan"), server("4", "Peru")},
         {server("5", "Chile"), server("6", "Oslo", ZephBPC::ServerType::City)},
         {recommendedHeader, "FastestServer Paris", recentHeader, "Recent Japan", "Recent Peru",
          favoriteHeader, "Favorite Chile", "Favorite Oslo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one set of stores, so each one writes all four values; the null pointer
        // clears a server left by the case before.
        PreservedPreferences().setDedicatedServer(
            c.dedicated ? server("d", "Dedicated", ZephBPC::ServerType::DedicatedIp) : nullptr);
        AppPreferences().setRecommendedServer(
            c.recommended ? server("r", "Paris", ZephBPC::ServerType::City) : nullptr);
        PreservedPreferences().setRecents(c.recents);
        PreservedPreferences().setFavorites(c.favorites);
        auto model = makeModel();
        model->refreshContent();
        EXPECT_TRUE(model->content.get().empty()) << "assigned on the main queue, later";
        // Runs the queued assignment; until then the new model still has no rows.
        executor->runUntilIdle();
        EXPECT_EQ(describe(model->content.get()), c.rows);
    }
}

// Each rebuilding notice must bring in a favorite stored just before it. Only PreferencesRefreshed
// also reads the ping setting, and the ping notice must leave the rows alone.
TEST_F(LeftPanelViewModelTest,
       SixNoticesRebuildTheRowsOnTheMainQueueAndThePingNoticeOnlyReadsPing) {
    auto model = makeModel();
    const std::vector<std::string> rebuilding = {"RecentsUpdated",
                                                 "FavoritesUpdated",
                                                 "PreferencesRefreshed",
                                                 "VPNAccountDidChangeNotification",
                                                 "ZephRecommendedServerUpdated",
                                                 "DedicatedIpUpdated"};
    int number = 0;
    for (const auto& name : rebuilding) {
        SCOPED_TRACE(name);
        // A new name on each pass keeps rows left from the previous notice from passing the check:
        // the first pass expects "Favorite Favourite 1", the second "Favorite Favourite 2".
        const auto favorite = "Favourite " + std::to_string(++number);
        PreservedPreferences().setFavorites({server(std::to_string(number), favorite)});
        PreservedPreferences().setEnablePing(true);
        postFromEngine(name);
        // Favorites are the last section, so the newly stored one is the last row.
        EXPECT_EQ(describe(model->content.get()).back(), "Favorite " + favorite);
        // The store says true on every pass, but the model still holds false unless this notice
        // made it read the setting.
        EXPECT_EQ(model->enablePing.get(), name == "PreferencesRefreshed");
        // Puts the store and the model back to false, so that the next pass can again tell whether
        // its notice read the setting.
        PreservedPreferences().setEnablePing(false);
        postFromEngine(GeneralModel::enablePingChangedNotification);
        EXPECT_FALSE(model->enablePing.get());
    }

    // Stored without a rebuilding notice: if the ping notice rebuilt the rows, "Untouched" would
    // show up and the comparison with the earlier rows would fail.
    PreservedPreferences().setFavorites({server("x", "Untouched")});
    PreservedPreferences().setEnablePing(true);
    const auto before = describe(model->content.get());
    postFromEngine(GeneralModel::enablePingChangedNotification);
    EXPECT_TRUE(model->enablePing.get());
    EXPECT_EQ(describe(model->content.get()), before);
}

// The row type decides the selected interface and the server type decides the connect-via value.
// The same city is therefore Recommended from a FastestServer row and Recent from a Recent row,
// with ConnectVia::City both times.
TEST_F(LeftPanelViewModelTest, ClickedRowsConnectWithTheirContext) {
    using Type = ZephBPC::ServerType;
    struct Case {
        ZephBPC::ServerPtr server;
        RowType rowType;
        Connect connect;
    };
    const auto city = server("1", "Tokyo", Type::City);
    const auto country = server("2", "Spain", Type::Country);
    const auto fastest = server("3", "Fastest", Type::FastestServer);
    const auto dedicated = server("4", "My IP", Type::DedicatedIp);
    const auto L = SelectedInterfaceScreen::Location;
    const auto U = ConnectionInitiatedBy::User;
    // A server of type FastestServer is passed on as a null server with SmartConnect, leaving the
    // choice open. Country, City and NotSet rows have no interface value of their own here and go
    // out as Recent.
    const std::vector<Case> cases = {
        {city,
         RowType::FastestServer,
         {city, SelectedInterface::Recommended, ConnectVia::City, L, U, true}},
        {country,
         RowType::FastestServer,
         {country, SelectedInterface::Recommended, ConnectVia::Country, L, U, true}},
        {city, RowType::Recent, {city, SelectedInterface::Recent, ConnectVia::City, L, U, true}},
        {country,
         RowType::Favorite,
         {country, SelectedInterface::Favorite, ConnectVia::Country, L, U, true}},
        {dedicated,
         RowType::DedicatedIp,
         {dedicated, SelectedInterface::DedicatedIp, ConnectVia::DedicatedIp, L, U, true}},
        {fastest,
         RowType::Recent,
         {nullptr, SelectedInterface::Recent, ConnectVia::SmartConnect, L, U, true}},
        {fastest,
         RowType::Favorite,
         {nullptr, SelectedInterface::Favorite, ConnectVia::SmartConnect, L, U, true}},
        {country,
         RowType::Country,
         {country, SelectedInterface::Recent, ConnectVia::Country, L, U, true}},
        {city, RowType::City, {city, SelectedInterface::Recent, ConnectVia::City, L, U, true}},
        {city, RowType::NotSet, {city, SelectedInterface::Recent, ConnectVia::City, L, U, true}},
    };
    auto model = makeModel();
    for (const auto& c : cases)
        model->connect(ListItem{c.server, c.rowType});
    std::vector<Connect> expected;
    for (const auto& c : cases)
        expected.push_back(c.connect);
    // Compares the whole list, so order and number count too. The executor is not run first: each
    // request is recorded during the click itself.
    EXPECT_EQ(zeph->connects, expected);
}

TEST(PanelConnectTable, EachPanelMapsErrorCodesToItsAlerts) {
    using A = PanelConnect::ErrorAlert;
    using P = PanelConnect::Panel;
    struct Case {
        std::int64_t code;
        A sidePanel;
        A recentCard;
    };
    // The two panels differ only for 1111, which alerts in the side panel and stays silent on the
    // recent card. Codes without an alert, 0 among them, give None.
    const std::vector<Case> cases = {
        {701, A::AccountExpired, A::AccountExpired},
        {533, A::AccountDisabled, A::AccountDisabled},
        {999, A::PasswordChanged, A::PasswordChanged},
        {1111, A::DedicatedProtocolNotSupported, A::None},
        {-1001, A::ChangeLocation, A::ChangeLocation},
        {-1002, A::SameLocation, A::SameLocation},
        {-1000, A::None, A::None},
        {5043, A::None, A::None},
        {0, A::None, A::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(PanelConnect::errorAlert(c.code, P::SidePanel), c.sidePanel);
        EXPECT_EQ(PanelConnect::errorAlert(c.code, P::RecentCard), c.recentCard);
    }
}

TEST_F(LeftPanelViewModelTest, AnEngineThreadAnswerShowsItsAlertOnTheMainExecutor) {
    struct Case {
        std::int64_t code;
        std::string title; // "" for none
    };
    // The titles match the side panel column of the table above; -1000 expects no alert at all.
    const std::vector<Case> cases = {
        {701, t("user.expire.popup.title")},
        {533, t("user.disable.popup.title")},
        {999, t("alert.password.changed.title")},
        {1111, t("alert.dedicated.protocol.not.supported.title")},
        {-1001, t("coc.alert.title")},
        {-1002, t("coc.same.location.alert.title")},
        {-1000, ""},
    };
    auto model = makeModel();
    for (const auto& c : cases)
        expectConnectErrorAlert(c.code, c.title, [&] {
            // The same favorite row is clicked for each code, so only the error code can change
            // the alert.
            model->connect(ListItem{server("7", "Lima"), RowType::Favorite});
        });
}

// Code -1001 leads to the change-location alert, whose first button connects again. The error must
// be set before the click, and the executor must run before the press, because the alert is shown
// from the main queue.
TEST_F(LeftPanelViewModelTest, TheChangeLocationAlertReconnectsWithTheRowsContext) {
    zeph->connectError = platform::Error("Connection", -1001);
    auto model = makeModel();
    const auto berlin = server("9", "Berlin", ZephBPC::ServerType::City);
    model->connect(ListItem{berlin, RowType::FastestServer});
    executor->runUntilIdle();
    presenter->press(AlertResponse::firstButton);
    // The retry is recorded by madeFacade, not by the control that took the first click. The
    // assertion stops the test before a missing entry is indexed.
    ASSERT_EQ(madeFacade->connects.size(), 1u);
    // Server, interface and connect-via value are those of the clicked row: Berlin, Recommended,
    // City. The request ends in two false flags, unlike the first clicks in the table test above.
    EXPECT_EQ(madeFacade->connects[0], (Connect{berlin, SelectedInterface::Recommended,
                                                ConnectVia::City, SelectedInterfaceScreen::Location,
                                                ConnectionInitiatedBy::User, false, false}));
}

} // namespace
