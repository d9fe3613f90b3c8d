/*
 * Shows the smaller parts of the dashboard on their own, without a main window: the side panel,
 * the strip at the bottom, the waves with the banner below them, and the message bar. Tests fill
 * the stored preferences or post notifications, then read the widgets and the fake connection
 * control to see what came of it. Connection states are posted from another thread and reach the
 * widgets through the main queue, so their effects are awaited. The stored locations outlive each
 * test, and TearDown clears them.
 */
#include "app/connection/ConnectionInfo.h"
#include "app/connection/FirewallManagerProtocol.h"
#include "app/core/AppMainTab.h"
#include "app/core/AppPreferences.h"
#include "app/core/EventTracking.h"
#include "app/core/LocationServer.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/ThemeColors.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/MainWindowValueTransformers.h"
#include "app/ui/main/ZephStateNotice.h"
#include "app/ui/main/screens/ConnectionBottomController.h"
#include "app/ui/main/screens/DashboardCancelController.h"
#include "app/ui/main/screens/DashboardRecentController.h"
#include "app/ui/main/screens/DashboardWavesViewController.h"
#include "app/ui/main/screens/LeftPanelViewController.h"
#include "app/ui/main/screens/LottieView.h"
#include "app/ui/main/screens/NotificationBarController.h"
#include "app/ui/main/screens/ReferAFriendMessageController.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/app/core/RecordingClients.h"
#include "tests/support/ScreenTest.h"

#include <QAbstractAnimation>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>

#include <thread>

namespace {

using Type = ZephBPC::ServerType;

// Makes a location for the tests, by default with no known latency and not a favourite. A latency
// of 0 is a value of its own and differs from noLatency. The address is the same for all of them,
// so ids and names are what tell them apart.
ZephBPC::ServerPtr server(std::string id, std::string name, Type type, std::string code,
                          std::int64_t latency = ZephBPC::Server::noLatency,
                          bool favorite = false) {
    auto made =
        std::make_shared<ZephBPC::Server>(std::move(id), std::move(name), type, std::move(code));
    made->latency = latency;
    made->favorite = favorite;
    made->ip = "203.0.113.24";
    return made;
}

// The helper client: no firewall, answered on a thread of its own.
class NoFirewall : public FirewallManagerProtocol {
public:
    // Turning the firewall on or off is answered on the caller's own thread, before the call
    // returns.
    void enableFirewall(const std::string&, Completion completion) override { completion(true); }
    void disableFirewall(Completion completion) override { completion(true); }
    // The answer is given on a new thread, but join() holds the caller until the completion has
    // run. A completion that waited for the calling thread would therefore never finish. The same
    // goes for isAnyFirewallEnabled.
    void helperStatus(Completion completion) override {
        std::thread([completion] { completion(true); }).join();
    }
    void isAnyFirewallEnabled(Completion completion) override {
        std::thread([completion] { completion(false); }).join();
    }
};

// Holds what the panels share: a main queue, a recorder for tracking events, one for alerts, and a
// fake connection control. Each test builds its own widgets as locals, so they are gone before
// TearDown uninstalls the services.
class PanelScreensTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        MainQueue::install(mainQueue);
        // The transformers are entered in a shared registry by name. They have to be there before
        // the first widget that looks one up is built.
        MainWindowValueTransformers::registerAll(ValueTransformerRegistry::shared());
        EventTracking::setMainInstance(tracking);
        presenter = RecordingAlertPresenter::installForTesting();
        FirewallManagerProtocol::install(std::make_shared<NoFirewall>());
    }
    void TearDown() override {
        // These objects are only a way into the shared store, so what a test wrote is still there
        // when it ends. Recents or favourites left behind would change the row counts that the
        // next test expects.
        PreservedPreferences preferences;
        preferences.setRecents({});
        preferences.setFavorites({});
        preferences.setDedicatedServer(nullptr);
        AppPreferences().setRecommendedServer(nullptr);
        FirewallManagerProtocol::install(nullptr);
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        EventTracking::setMainInstance(nullptr);
        MainQueue::install(nullptr);
    }

    // The thread is joined, so the post itself is over when this returns. What it passes to the
    // main queue still waits for the event loop, and callers therefore wait for the effect before
    // they check it.
    static void postState(ZephConnectionState state, std::string connectionId) {
        ConnectionInfo info;
        info.state = state;
        info.connectionId = std::move(connectionId);
        std::thread([info] {
            platform::NotificationCenter::defaultCenter().post(ZephStateNotice::notificationName,
                                                               info);
        }).join();
    }

    // A stand-in for the dashboard page under the panels, in the theme's surface colour.
    static void themeAsDashboard(QWidget& page) {
        page.setAutoFillBackground(true);
        ThemeColors::setWidgetColor(page, QPalette::Window,
                                    ThemeColors::color(themeColorName::Surface));
    }

    static std::string suffix(AppPreferences::AppearanceOption appearance) {
        return appearance == AppPreferences::AppearanceOption::Dark ? "-dark" : "-light";
    }

    std::shared_ptr<platform::QtMainExecutor> mainQueue =
        std::make_shared<platform::QtMainExecutor>();
    std::shared_ptr<nettest::RecordingTracking> tracking =
        std::make_shared<nettest::RecordingTracking>();
    std::shared_ptr<RecordingAlertPresenter> presenter;
    std::shared_ptr<FakeZephControl> zeph = std::make_shared<FakeZephControl>();
};

TEST_F(PanelScreensTest, TheSidePanelListsItsSectionsAndAClickedLocationConnects) {
    PreservedPreferences preferences;
    preferences.setEnablePing(true);
    preferences.setDedicatedServer(server("dip", "203.0.113.24", Type::DedicatedIp, "NL"));
    AppPreferences().setRecommendedServer(server("fr-par", "Paris", Type::City, "FR", 23));
    preferences.setRecents({server("jp", "Japan", Type::Country, "JP", 148),
                            server("us-nyc", "New York", Type::City, "US", 91)});
    // One favourite has a latency of 31, one has 0 and one has none, so the screenshots show all
    // three cases side by side.
    preferences.setFavorites(
        {server("de", "Germany", Type::Country, "DE", 31, true),
         server("ca-tor", "Toronto", Type::City, "CA", 0, true),
         server("br", "Brazil", Type::Country, "BR", ZephBPC::Server::noLatency, true)});

    LeftPanelViewController panel(zeph);
    panel.resize(280, 570);
    panel.show();
    QListView* table = panel.tableView();
    // Seven locations are stored above: one dedicated, one recommended, two recents and three
    // favourites. Eleven rows leave four for entries that are not locations, such as the title in
    // row 0.
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 11; }));
    for (const auto appearance :
         {AppPreferences::AppearanceOption::Light, AppPreferences::AppearanceOption::Dark}) {
        setAppearance(appearance);
        saveScreenshot(panel, "side-panel" + suffix(appearance));
    }

    auto* selection = table->selectionModel();
    // Selecting a row is what starts a connection, so the test works on the selection model
    // directly. A title must refuse the selection and start nothing.
    selection->select(table->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(selection->isSelected(table->model()->index(0, 0))) << "a title is text";
    EXPECT_TRUE(zeph->connects.empty());
    // Row 9 is Toronto, one of the favourites. The connect must name that server and also record
    // that it was chosen from the favourites. Both happen within the select call, so no wait is
    // needed.
    selection->select(table->model()->index(9, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(selection->hasSelection())
        << "a location is deselected, so it can be clicked again";
    ASSERT_EQ(zeph->connects.size(), 1u);
    EXPECT_EQ(zeph->connects[0].server->name, "Toronto");
    EXPECT_EQ(zeph->connects[0].selectedInterface, SelectedInterface::Favorite);

    // Nothing tells the panel directly: storing the list is enough to have it rebuilt. Two recents
    // go, yet the count is expected to fall by one only, from 11 to 10.
    preferences.setRecents({});
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 10; }))
        << "the recents' notice rebuilds the rows";
}

// Follows one attempt through the strip: the recent card while idle, the cancel button while
// connecting, the recent card again after the cancel, and no card at all once connected.
TEST_F(PanelScreensTest, TheStripShowsTheRecentCardThenTheCancelButtonWhichCancels) {
    PreservedPreferences().setRecents({server("es-bcn", "Barcelona", Type::City, "ES"),
                                       server("jp", "Japan", Type::Country, "JP")});
    QWidget dashboard;
    dashboard.resize(420, 90);
    auto* layout = new QVBoxLayout(&dashboard);
    auto* strip = new ConnectionBottomController([this] { return zeph; });
    layout->addWidget(strip);
    dashboard.show();
    // The cast gives null for any other card, so the wait ends only when it is the recent card
    // that is presented.
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<DashboardRecentController*>(strip->presentedCard()); }));
    for (const auto appearance :
         {AppPreferences::AppearanceOption::Light, AppPreferences::AppearanceOption::Dark}) {
        setAppearance(appearance);
        themeAsDashboard(dashboard);
        saveScreenshot(dashboard, "recent-card" + suffix(appearance));
    }
    setAppearance(AppPreferences::AppearanceOption::Light);
    // The card offers the first entry of the stored recents, so this connects to Barcelona and not
    // to Japan.
    static_cast<DashboardRecentController*>(strip->presentedCard())->recentClicked();
    ASSERT_EQ(zeph->connects.size(), 1u);
    EXPECT_EQ(zeph->connects[0].server->name, "Barcelona");

    postState(ZephConnectionState::Connecting, "attempt-1");
    DashboardCancelController* cancel = nullptr;
    // The strip puts a new card in place, so the pointer is fetched again on each turn and kept
    // once the cast succeeds. The card may be presented before it is visible, hence the second
    // condition.
    ASSERT_TRUE(waitUntil([&] {
        cancel = qobject_cast<DashboardCancelController*>(strip->presentedCard());
        return cancel && cancel->isVisible();
    }));
    for (const auto appearance :
         {AppPreferences::AppearanceOption::Light, AppPreferences::AppearanceOption::Dark}) {
        setAppearance(appearance);
        themeAsDashboard(dashboard);
        saveScreenshot(dashboard, "cancel-strip" + suffix(appearance));
    }
    // click() runs its handlers before it returns, so the disabled button is seen before the event
    // loop carries the cancel further. Once the fake has recorded the call, the button must be
    // enabled again, ready for another attempt.
    cancel->cancelButton()->click();
    EXPECT_FALSE(cancel->cancelButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !zeph->calls.empty(); }));
    EXPECT_EQ(zeph->calls, std::vector<std::string>{"cancelVPN"});
    EXPECT_TRUE(cancel->cancelButton()->isEnabled());

    // The cancelled attempt ends: the cancel button shrinks away and the recent card grows in
    // from a snapshot that already shows the newest recent location. (Posted on the main
    // thread, the state reaches the strip at once.)
    setAppearance(AppPreferences::AppearanceOption::Light);
    themeAsDashboard(dashboard);
    // Stored while the cancel button still covers the strip. The card that comes back must show
    // Lisbon; one that reused its earlier contents would show Barcelona.
    PreservedPreferences().setRecents({server("pt-lis", "Lisbon", Type::City, "PT")});
    ConnectionInfo disconnected;
    disconnected.state = ZephConnectionState::Disconnected;
    disconnected.connectionId = "attempt-1";
    platform::NotificationCenter::defaultCenter().post(ZephStateNotice::notificationName,
                                                       disconnected);
    // The test moves the animations by hand instead of letting time pass. Setting the current time
    // to the full duration finishes the shrinking, and that in turn presents the recent card and
    // starts the growing.
    QAbstractAnimation* shrinking = heldAnimation(*strip);
    ASSERT_NE(shrinking, nullptr);
    shrinking->setCurrentTime(shrinking->duration());
    auto* card = qobject_cast<DashboardRecentController*>(strip->presentedCard());
    ASSERT_NE(card, nullptr);
    QAbstractAnimation* growing = heldAnimation(*strip);
    ASSERT_NE(growing, nullptr);
    // The growing animation is a child of the label it moves, which gives the test a way to reach
    // the snapshot.
    auto* snapshot = qobject_cast<QLabel*>(growing->parent());
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->objectName(), QStringLiteral("bottomCardSnapshot"));
    EXPECT_TRUE(card->isHidden()) << "the snapshot plays first";
    // Halfway through, the snapshot must be slightly narrower than the card, by less than 10
    // pixels: for a card 400 wide, anything from 391 to 399 passes. Its opacity must be above 0.25
    // and still short of 1.
    growing->setCurrentTime(growing->duration() / 2);
    EXPECT_GT(snapshot->width(), card->width() - 10);
    EXPECT_LT(snapshot->width(), card->width());
    const auto* fade = qobject_cast<QGraphicsOpacityEffect*>(snapshot->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_GT(fade->opacity(), 0.25);
    EXPECT_LT(fade->opacity(), 1);
    saveScreenshot(dashboard, "recent-card-growing-light");
    // The picture is copied before the animation ends, because the snapshot has done its work then
    // and cannot be counted on to exist. The comparison below is pixel by pixel, so any jump from
    // snapshot to card would show.
    const QImage drawn = snapshot->pixmap().toImage();
    growing->setCurrentTime(growing->duration());
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("recentNameLabel"))->text(),
              QStringLiteral("Lisbon, PT"));
    EXPECT_TRUE(card->grab().toImage() == drawn) << "the card looks as its snapshot did";

    postState(ZephConnectionState::Connected, "attempt-1");
    ASSERT_TRUE(waitUntil([&] { return strip->presentedCard() == nullptr; }));
}

// Waves and banner answer the same connection states in opposite ways: the waves show while
// connecting, the banner before and after. Both are placed on one page to check this together.
TEST_F(PanelScreensTest, TheWavesFadeInWhileConnectingAndTheBannerHidesThenOpensItsTab) {
    QWidget dashboard;
    dashboard.resize(520, 300);
    auto* layout = new QVBoxLayout(&dashboard);
    auto* waves = new DashboardWavesViewController;
    auto* banner = new ReferAFriendMessageController;
    // The stretch of 1 gives the waves all the spare height, and the banner keeps to the height it
    // needs.
    layout->addWidget(waves, 1);
    layout->addWidget(banner);
    dashboard.show();
    ASSERT_TRUE(waitUntil([&] { return banner->messageLabel()->isVisible(); }));
    // The link at the line's end is underlined; the sentence before it is not.
    const auto message = banner->model().message.get();
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(
        drawnUnderlined(*banner->messageLabel(), QString::fromStdString(message->buttonText)));
    EXPECT_FALSE(drawnUnderlined(*banner->messageLabel(), QString::fromStdString(message->text)));
    // Before connecting, the waves are hidden by their alpha alone: the animation is already
    // playing at 0.0. Connecting therefore only has to fade it in.
    EXPECT_EQ(waves->animationView()->alpha(), 0.0);
    EXPECT_TRUE(waves->animationView()->isPlaying());
    saveScreenshot(dashboard, "dashboard-banner-light");

    postState(ZephConnectionState::Connecting, "attempt-2");
    ASSERT_TRUE(waitUntil([&] { return waves->animationView()->alpha() == 1.0; }));
    EXPECT_TRUE(banner->messageLabel()->isHidden());
    saveScreenshot(dashboard, "dashboard-waves-light");

    postState(ZephConnectionState::Connected, "attempt-2");
    ASSERT_TRUE(waitUntil([&] { return waves->animationView()->alpha() == 0.0; }));
    ASSERT_TRUE(waitUntil([&] { return banner->messageLabel()->isVisible(); }));
    // The banner has been visible twice by now, before the attempt and after it, but coming back
    // must not count as a second view.
    EXPECT_EQ(tracking->events().size(), 1u) << "one view event for one showing of the dashboard";

    // The banner does not open the tab itself but posts a notification that names it. There is no
    // main window here to answer, so an observer notes the tab. The click is handled before
    // mouseClick returns, and the result is read at once.
    std::optional<AppMainTab> shown;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        appShowControllerNotification, [&](const platform::Notification& notification) {
            if (const auto* tab = notification.objectAs<AppMainTab>())
                shown = *tab;
        });
    QTest::mouseClick(banner->messageLabel(), Qt::LeftButton);
    EXPECT_EQ(shown, AppMainTab::ReferFriend);
}

} // namespace

// The bar reuses its two buttons for each message, so a title or a visible state left from the
// message before is what this test looks for.
TEST_F(PanelScreensTest, AMessageThatReplacesAnotherShowsItsOwnButtons) {
    using Bar = NotificationBarModel;
    NotificationBarController bar;
    bar.resize(760, 52);
    bar.show();
    std::vector<std::string> clicked;
    // The delegate records the id of the message it is called for, which shows whose button was
    // pressed when several messages have been posted. The 20 ms of event processing let the bar
    // take up the new message before it is checked.
    const auto post = [&](std::string id, std::optional<std::string> primary,
                          std::optional<std::string> secondary) {
        Bar::Notification message{
            .id = id,
            .title = "No internet.",
            .message = "Check your network.",
            .primaryButtonTitle = std::move(primary),
            .secondaryButtonTitle = std::move(secondary),
            .closeable = true,
            .color = Bar::Color::Red,
            .delegate = [&clicked](Bar::Action,
                                   const Bar::Notification& n) { clicked.push_back(n.id); },
            .info = {}};
        platform::NotificationCenter::defaultCenter().post(Bar::showNotificationName, message);
        processEventsFor(std::chrono::milliseconds(20));
    };
    auto* primary = bar.findChild<MoButton*>(QStringLiteral("primaryButton"));
    auto* secondary = bar.findChild<MoButton*>(QStringLiteral("secondaryButton"));

    // Same colour and close control each time: only the buttons differ.
    struct Step {
        std::optional<std::string> primary, secondary;
    };
    // The steps go from one button to two, then to none, then to the second alone. An empty title
    // has to count as no button, just like an absent one.
    const Step steps[] = {{"Retry", std::nullopt},
                          {"Settings", "Later"},
                          {"", std::nullopt},
                          {std::nullopt, "Dismiss"}};
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index);
        // The index is raised after it is used, so the first step posts "message0" and the last
        // "message3". The trace above has already taken the value of the current step.
        post("message" + std::to_string(index++), step.primary, step.secondary);
        const bool hasPrimary = step.primary && !step.primary->empty();
        const bool hasSecondary = step.secondary && !step.secondary->empty();
        EXPECT_EQ(primary->isVisible(), hasPrimary);
        EXPECT_EQ(secondary->isVisible(), hasSecondary);
        // The text is compared only for a button that should be visible; what a hidden one still
        // holds does not matter.
        if (hasPrimary) {
            EXPECT_EQ(primary->text().toStdString(), *step.primary);
        }
        if (hasSecondary) {
            EXPECT_EQ(secondary->text().toStdString(), *step.secondary);
        }
    }
    // Pressed, the newest goes and the one it covered shows again, with its own buttons.
    secondary->click();
    processEventsFor(std::chrono::milliseconds(20));
    // Only the newest message, "message3", gets the press, although three older ones were posted
    // before it with delegates of their own.
    EXPECT_EQ(clicked, std::vector<std::string>{"message3"});
    EXPECT_TRUE(bar.isVisible());
    EXPECT_FALSE(primary->isVisible()); // message2's empty title
    EXPECT_FALSE(secondary->isVisible());
    // A single hide is enough to close the bar, even though "message0" and "message1" were posted
    // as well and had no button pressed.
    platform::NotificationCenter::defaultCenter().post(Bar::hideNotificationName);
    processEventsFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(bar.isVisible());
}

// Each colour of the bar in each appearance, with its texts and buttons readable on it.
TEST_F(PanelScreensTest, TheBarReadsInEveryColourAndAppearance) {
    using Bar = NotificationBarModel;
    NotificationBarController bar;
    bar.resize(760, 52);
    bar.show();
    // Two appearances with three colours each give six pictures, named for example
    // "message-bar-red-dark". The one bar is used for all of them, so it must also repaint itself
    // when the appearance changes.
    for (const auto& [appearance, name] :
         {std::pair{AppPreferences::AppearanceOption::Light, "light"},
          std::pair{AppPreferences::AppearanceOption::Dark, "dark"}}) {
        setAppearance(appearance);
        for (const auto& [color, colorName] : {std::pair{Bar::Color::Red, "red"},
                                               std::pair{Bar::Color::Yellow, "yellow"},
                                               std::pair{Bar::Color::Green, "green"}}) {
            // Each message is posted over the one before, which is not closed first. The bar
            // therefore has to take on the new colour while it is already visible.
            platform::NotificationCenter::defaultCenter().post(
                Bar::showNotificationName,
                Bar::Notification{
                    .id = colorName,
                    .title = Localization::localizedString("killswitch.failed.title"),
                    .message = Localization::localizedString("no.internet"),
                    .primaryButtonTitle = Localization::localizedString("connection.details.retry"),
                    .secondaryButtonTitle = std::nullopt,
                    .closeable = true,
                    .color = color,
                    .delegate = {},
                    .info = {}});
            processEventsFor(std::chrono::milliseconds(20));
            ASSERT_TRUE(bar.isVisible());
            saveScreenshot(bar, std::string("message-bar-") + colorName + "-" + name);
        }
    }
}
