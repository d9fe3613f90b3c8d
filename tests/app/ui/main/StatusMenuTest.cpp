/*
 * Tests the status bar item, its menu and the popover's model against a recording status bar and a
 * fake engine. Two paths meet here. Connection notices change the item's image and the popover's
 * state, while clicks and toggles look at the engine's current status and end as a connect, cancel
 * or disconnect recorded by the fake. The menu entries that open or quit the app are checked by
 * the order of calls on a fake application.
 */
#include "app/core/AppPreferences.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/StatusMenu.h"
#include "app/ui/main/StatusMenuModel.h"
#include "tests/app/ui/main/MainWindowTestSupport.h"

namespace {

using Button = StatusItem::MouseButton;
using VPN = zephsdk::ZephVPNState;
using State = ZephConnectionState;

class StatusMenuTest : public mainwindowtest::MainWindowTest {
protected:
    // Building the StatusMenu creates the status item, so the recorder's last item is this menu's
    // own. Call this before using item, which is null until then.
    std::unique_ptr<StatusMenu> makeMenu() {
        auto menu = std::make_unique<StatusMenu>(AppPreferences(), zeph);
        item = statusBar->last();
        return menu;
    }

    static std::shared_ptr<ZephBPC::Server> city() {
        return std::make_shared<ZephBPC::Server>("city-7", "Zurich", ZephBPC::ServerType::City,
                                                 "CH");
    }

    // Shared with the recorder, so the record can still be clicked and read after the menu that
    // created it is destroyed.
    std::shared_ptr<RecordingStatusBar::Record> item;
};

TEST_F(StatusMenuTest, TheImageFollowsTheConnectionState) {
    auto menu = makeMenu();
    EXPECT_EQ(item->image(), "StatusMenuDisconnected");
    struct Row {
        State state;
        std::optional<std::int64_t> errorCode;
        const char* image;
    };
    // The rows run in order on one menu, and a "kept" row expects the image of the row before it.
    // A dial failure with 5043 thus leaves Connected in one place and Connecting in another, while
    // 5001 or no code at all switches to Disconnected. The row for UnableToAccessInternet brings
    // Connected back, so the last row has a change to show.
    const Row rows[] = {
        {State::Connecting, std::nullopt, "StatusMenuConnecting"},
        {State::Connected, std::nullopt, "StatusMenuConnected"},
        {State::DialFailed, 5043, "StatusMenuConnected"}, // kept
        {State::Disconnecting, std::nullopt, "StatusMenuConnecting"},
        {State::Disconnected, std::nullopt, "StatusMenuDisconnected"},
        {State::Redialing, std::nullopt, "StatusMenuConnecting"},
        {State::DialFailed, 5043, "StatusMenuConnecting"}, // kept
        {State::DialFailed, 5001, "StatusMenuDisconnected"},
        {State::UnableToAccessInternet, std::nullopt, "StatusMenuConnected"},
        {State::DialFailed, std::nullopt, "StatusMenuDisconnected"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.state));
        postState(row.state, row.errorCode);
        EXPECT_EQ(item->image(), row.image);
    }
    postObject(std::string("Connecting")); // not a state: ignored
    EXPECT_EQ(item->image(), "StatusMenuDisconnected");
}

TEST_F(StatusMenuTest, ALeftClickOpensAFreshMenuForTheEnginesStatusAndARightClickNothing) {
    auto menu = makeMenu();
    // A right click neither shows a menu on the item nor builds one in the StatusMenu.
    item->click(Button::Right);
    EXPECT_TRUE(item->menus().empty());
    EXPECT_FALSE(menu->menu.has_value());

    struct Row {
        VPN status;
        const char* first;
        // Null means that the entry starts a connect, which the fake records in connects and not
        // in calls.
        const char* call; // what choosing the first entry does
    };
    const Row rows[] = {
        {VPN::connected, "Disconnect", "disconnectVPN"},
        {VPN::connecting, "Disconnect", "cancelVPN"},
        {VPN::disconnected, "Connect", nullptr},
        {VPN::disconnecting, "Connect", nullptr},
        {VPN::invalid, "Connect", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        // The status changes without a notice and after the menu object was built, so the right
        // title shows that the engine is asked at the click.
        zeph->status = row.status;
        zeph->calls.clear();
        zeph->connects.clear();
        item->click(Button::Left);
        EXPECT_TRUE(menu->menu.has_value()); // only while it is open
        EXPECT_EQ(item->lastMenuTitles(),
                  (std::vector<std::string>{row.first, "Open Velmora", "Quit Velmora"}));
        EXPECT_EQ(item->menus().back()[1].keyEquivalent, "o");
        EXPECT_EQ(item->menus().back()[2].keyEquivalent, "q");
        // Choosing an entry also closes the menu, and closing empties the optional.
        item->choose(0);
        EXPECT_FALSE(menu->menu.has_value());
        if (row.call) {
            EXPECT_EQ(zeph->calls, std::vector<std::string>{row.call});
            EXPECT_TRUE(zeph->connects.empty());
        } else {
            EXPECT_TRUE(zeph->calls.empty());
            EXPECT_EQ(zeph->connects.size(), 1u);
        }
    }
    // Five left clicks made five menus; none was reused and the right click added none.
    EXPECT_EQ(item->menus().size(), 5u);
}

TEST_F(StatusMenuTest, ConnectGoesToTheRecommendedLocationElseASmartConnect) {
    auto menu = makeMenu();
    // No recommended location is stored yet, so the request carries no server.
    menu->toggleConnect();
    ASSERT_EQ(zeph->connects.size(), 1u);
    // Copied, because the next toggle adds to the list and could leave a reference into it
    // dangling.
    auto connect = zeph->connects.back();
    EXPECT_EQ(connect.server, nullptr); // smart connect
    EXPECT_EQ(connect.connectVia, ConnectVia::SmartConnect);
    EXPECT_EQ(connect.selectedInterface, SelectedInterface::Recommended);
    EXPECT_EQ(connect.screen, SelectedInterfaceScreen::Topbar);
    EXPECT_EQ(connect.initiatedBy, ConnectionInitiatedBy::User);
    EXPECT_TRUE(connect.checkAlreadyConnected);

    // Stored after the menu was built and through another AppPreferences object, so the next
    // toggle must read the preference afresh.
    AppPreferences().setRecommendedServer(city());
    menu->toggleConnect();
    connect = zeph->connects.back();
    ASSERT_NE(connect.server, nullptr);
    EXPECT_EQ(connect.server->id, "city-7");
    // connectVia follows the type of the stored server, a city here; the other fields are the same
    // as for a smart connect.
    EXPECT_EQ(connect.connectVia, ConnectVia::City);
    EXPECT_EQ(connect.selectedInterface, SelectedInterface::Recommended);
    EXPECT_EQ(connect.screen, SelectedInterfaceScreen::Topbar);
    EXPECT_EQ(connect.initiatedBy, ConnectionInitiatedBy::User);
    EXPECT_TRUE(connect.checkAlreadyConnected);
}

TEST_F(StatusMenuTest, ThePopoversToggleAlwaysSmartConnects) {
    // A recommended location is stored on purpose: the popover's toggle must pass it over, while
    // toggleConnect on the same menu, further down, uses it.
    AppPreferences().setRecommendedServer(city());
    auto menu = makeMenu();
    menu->menuPopover->toggle();
    ASSERT_EQ(zeph->connects.size(), 1u);
    EXPECT_EQ(zeph->connects[0].server, nullptr);
    EXPECT_EQ(zeph->connects[0].connectVia, ConnectVia::SmartConnect);
    EXPECT_EQ(zeph->connects[0].selectedInterface, SelectedInterface::Recommended);
    menu->toggleConnect();
    ASSERT_EQ(zeph->connects.size(), 2u);
    EXPECT_NE(zeph->connects[1].server, nullptr);

    // When the engine is not idle the popover acts as the menu's first entry does: it cancels
    // while connecting and disconnects once connected.
    zeph->status = VPN::connecting;
    menu->menuPopover->toggle();
    zeph->status = VPN::connected;
    menu->menuPopover->toggle();
    EXPECT_EQ(zeph->calls, (std::vector<std::string>{"cancelVPN", "disconnectVPN"}));
}

TEST_F(StatusMenuTest, ThePopoversStateStartsFromTheEngineAndFollowsTheNotices) {
    // Only connected and connecting have a counterpart at the start; disconnecting and reasserting
    // both begin as Disconnected.
    const std::pair<VPN, State> rows[] = {{VPN::connected, State::Connected},
                                          {VPN::connecting, State::Connecting},
                                          {VPN::disconnecting, State::Disconnected},
                                          {VPN::reasserting, State::Disconnected},
                                          {VPN::disconnected, State::Disconnected}};
    for (const auto& [status, state] : rows) {
        zeph->status = status;
        // A new model for each status, because the value under test is the one it is built with.
        EXPECT_EQ(StatusMenuModel(zeph).vpnStatus.get(), state);
    }
    StatusMenuModel model(zeph);
    std::vector<State> seen;
    // The observer hears changes only: the starting value, Disconnected, is not in the list below.
    auto observation = model.vpnStatus.observe([&](State state) { seen.push_back(state); });
    postState(State::Redialing);
    postObject(State::Connected); // not a notice: ignored
    // The same failure that leaves the item's image alone does reach the popover's state.
    postState(State::DialFailed, 5043);
    EXPECT_EQ(seen, (std::vector<State>{State::Redialing, State::DialFailed}));
    // A model without an engine is allowed and starts as Disconnected.
    EXPECT_EQ(StatusMenuModel(nullptr).vpnStatus.get(), State::Disconnected);
}

TEST_F(StatusMenuTest, OpenAndQuitMakeTheApplicationVisibleFirst) {
    auto menu = makeMenu();
    item->click(Button::Left);
    item->choose(1);
    EXPECT_EQ(application->calls, std::vector<std::string>{"activate"});

    application->calls.clear();
    // An app hidden from the Dock first gets the Regular activation policy. A miniaturized window
    // is then restored before the app is activated.
    AppPreferences().setHideFromDock(true);
    application->miniaturized = true;
    item->click(Button::Left);
    item->choose(1);
    EXPECT_EQ(application->calls,
              (std::vector<std::string>{"setActivationPolicy:Regular", "deminiaturizeFirstWindow",
                                        "activate"}));

    // The app is still set to be hidden from the Dock, so quitting also sets the policy and
    // activates before it terminates.
    application->calls.clear();
    item->click(Button::Left);
    item->choose(2);
    EXPECT_EQ(application->calls,
              (std::vector<std::string>{"setActivationPolicy:Regular", "activate", "terminate"}));
}

TEST_F(StatusMenuTest, WithoutAStatusAreaNothingIsShownAndNothingFails) {
    // Set before the menu is built, because the constructor is what asks for the item. The calls
    // below go straight to the menu, as there is no item to click.
    statusBar->available = false;
    StatusMenu menu(AppPreferences(), zeph);
    EXPECT_EQ(menu.statusItem, nullptr);
    menu.statusMenuClicked(Button::Left);
    menu.zephStateDidChange(State::Connected, std::nullopt);
    EXPECT_FALSE(menu.menu.has_value());
}

TEST_F(StatusMenuTest, AMenuLeftOpenWhenTheItemGoesDoesNothingLater) {
    auto menu = makeMenu();
    item->click(Button::Left);
    // Destroying the StatusMenu removes the item, but the record still holds the open menu and its
    // entries. Choosing "Connect" there must not reach the destroyed object, so no connect may be
    // recorded.
    menu.reset(); // signed out while the menu was open
    EXPECT_TRUE(item->removed());
    item->choose(0);
    item->closeMenu();
    EXPECT_TRUE(zeph->connects.empty());
}

} // namespace
