/*
 * Puts a real main window on the screen, backed by a fake connection control and by recorders for
 * the status area and the tracking events, and checks what a signed-in user would meet. The
 * fixture installs the process-wide services, then each test calls showMainWindow itself and
 * drives the window with clicks, keys, posted notifications or changes of the unseen count. Page
 * changes and animations finish in later turns of the event loop, so results are mostly awaited
 * with waitUntil. Two tests reopen the settings store on a file that cannot be written and must
 * put it back before they end. Many steps save screenshots on the way.
 */
#include "app/connection/CollaboratorFactories.h"
#include "app/connection/ConnectionInfo.h"
#include "app/core/EventTracking.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/main/NotificationBarModel.h"
#include "app/ui/main/RecordingStatusBar.h"
#include "app/ui/main/StatusMenu.h"
#include "app/ui/main/UnsavedSettingsNotice.h"
#include "app/ui/main/ZephStateNotice.h"
#include "app/ui/main/screens/AppMainViewController.h"
#include "app/ui/main/screens/ConnectionComponentsController.h"
#include "app/ui/main/screens/ConnectionDetailController.h"
#include "app/ui/main/screens/DashboardViewController.h"
#include "app/ui/main/screens/EmptyPage.h"
#include "app/ui/main/screens/MainWindowController.h"
#include "app/ui/main/screens/NotificationBarController.h"
#include "app/ui/main/screens/QtDesktopApplication.h"
#include "app/ui/main/screens/TabButton.h"
#include "app/ui/main/screens/TabsViewController.h"
#include "app/ui/settings/screens/PreferencesViewController.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "platform/notifications/NotificationCenter.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/app/core/NetworkTestSupport.h"
#include "tests/support/FullDisk.h"
#include "tests/support/ScreenTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

using Tab = AppMainTab;

// The main window as the program makes it for a signed-in user, in a status area of its own.
class MainWindowTest : public testsupport::ScreenTest {
protected:
    // The services are installed before any window exists, because the window's parts look them up
    // through process-wide instances. The sheet host is kept as well as installed, since
    // showMainWindow has to register the window with it.
    void SetUp() override {
        ScreenTest::SetUp();
        MainQueue::install(mainQueue);
        EventTracking::setMainInstance(tracking);
        StatusBar::install(statusBar);
        DesktopApplication::install(application);
        host = QtSheetHost::installForApplication();
    }

    // The window goes first, while the services its parts may call on are still installed. After
    // that `main` points at nothing usable, so no test code may follow it from here on.
    void TearDown() override {
        window.reset();
        SheetHost::install(nullptr);
        DesktopApplication::install(nullptr);
        StatusBar::install(nullptr);
        EventTracking::setMainInstance(nullptr);
        MainQueue::install(nullptr);
        // The login flag is not held by a User object: a temporary one can clear what another set.
        // It therefore outlasts the fixture and has to be cleared here, or the next test would
        // begin signed in.
        User().setLoggedIn(false);
    }

    // Signs in (an account of test group A, which lands on the dashboard) and shows the main
    // window, as the program does for a signed-in user; `mainScreen` false stands for a start on
    // the forced-update screen, which makes no main screen.
    void showMainWindow(const std::string& vpnUsername = "velmora-demo", bool mainScreen = true) {
        // The test group is stored under a key that starts with the username,
        // "velmora-demo.userTestGroup" by default. It is written before the login so that whatever
        // reads it at sign-in or while the window is built finds it.
        platform::UserDefaults::standard().set(vpnUsername + ".userTestGroup", "GroupA");
        User user;
        user.setVpnUsername(vpnUsername);
        user.setLoggedIn(true);
        window = std::make_unique<MainWindowController>();
        // Registration gives the host an id for this window, which is how a test can later ask
        // which window a question or a sheet belongs to.
        host->addWindow(window.get());
        if (mainScreen) {
            // The controller follows `unseen` instead of reading it once, so a test can change the
            // count later and look at the badge. The connection control is handed over as a
            // function that answers with the fixture's fake.
            main = new AppMainViewController(unseen, [this] { return zeph; });
            window->setContentViewController(main);
        } else {
            main = nullptr;
            window->setContentViewController(new QWidget);
        }
        window->show();
        // A fatal assertion needs a function that returns void, and on failure it leaves only this
        // helper; the test that called it runs on.
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    }

    // Both shortcuts go through `main`, so they can be used only after showMainWindow has run with
    // a main screen; otherwise it is null.
    TabButton* button(Tab tab) const { return main->tabsController()->tabButton(tab); }
    DashboardViewController* pages() const { return main->dashboardController(); }

    std::shared_ptr<platform::QtMainExecutor> mainQueue =
        std::make_shared<platform::QtMainExecutor>();
    std::shared_ptr<nettest::RecordingTracking> tracking =
        std::make_shared<nettest::RecordingTracking>();
    std::shared_ptr<RecordingStatusBar> statusBar = std::make_shared<RecordingStatusBar>();
    std::shared_ptr<QtDesktopApplication> application = std::make_shared<QtDesktopApplication>();
    std::shared_ptr<QtSheetHost> host;
    std::shared_ptr<FakeZephControl> zeph = std::make_shared<FakeZephControl>();
    // Declared ahead of `window`, and members are destroyed in reverse order, so the count
    // outlives the controller that follows it even if TearDown did not reset the window.
    platform::Observable<std::int64_t> unseen{0};
    std::unique_ptr<MainWindowController> window;
    // A plain pointer that the fixture does not delete: the object is handed to the window as its
    // content. It stays null for a start without a main screen.
    AppMainViewController* main = nullptr;
};

// Closing only hides the window while a status item is there. The item's menu must then bring back
// the same window in the state it was left in, not a new one.
TEST_F(MainWindowTest, AfterSignInTheWindowShowsItsTabsAndClosingHidesItUntilOpenedAgain) {
    showMainWindow();
    EXPECT_EQ(window->size(), QSize(900, 570));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora"));
    for (const Tab tab : allAppMainTabs) {
        ASSERT_NE(button(tab), nullptr);
        EXPECT_TRUE(button(tab)->isVisible());
        EXPECT_EQ(button(tab)->property("tag").toInt(), tabIndex(tab));
        EXPECT_FALSE(button(tab)->accessibleName().isEmpty());
        EXPECT_EQ(button(tab)->selected(), tab == Tab::Dashboard);
    }
    ASSERT_NE(main->model().statusMenu(), nullptr);
    // One item exactly: a second one would mean that the status menu had been made twice for a
    // single window.
    EXPECT_EQ(statusBar->liveItems(), 1u);
    EXPECT_EQ(tracking->events().size(), 1u); // the first login's "app_test_activation_time"

    // Leaves the dashboard, page 0, before closing. A window that came back reset would show page
    // 0 again, so finding page 4 afterwards proves that its state was kept.
    QTest::mouseClick(button(Tab::Profile), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pages()->selectedTabViewItemIndex() == 4; }));

    window->close();
    EXPECT_FALSE(window->isVisible());
    const auto item = statusBar->last();
    item->click(StatusItem::MouseButton::Left);
    item->choose(1); // "Open Velmora"
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(pages()->selectedTabViewItemIndex(), 4); // the same page
    EXPECT_TRUE(button(Tab::Profile)->selected());
}

// The window may hide on closing only if a status area exists, a main screen was made and the user
// is signed in. The first row has all three, and each other row takes away one, which must be
// enough to turn closing into quitting.
TEST_F(MainWindowTest, ClosingQuitsWhereNoStatusItemCouldBringTheWindowBack) {
    int terminations = 0;
    application->setTerminationHandler([&] { ++terminations; });
    struct Case {
        const char* name;
        bool statusArea;
        bool mainScreen;
        bool signedIn;
        bool quits;
    };
    for (const Case& c :
         {Case{"tray, signed in", true, true, true, false},
          Case{"no tray", false, true, true, true},
          Case{"tray, signed out", true, true, false, true},
          Case{"tray, signed in on the forced-update screen", true, false, true, true}}) {
        SCOPED_TRACE(c.name);
        // Set before the window is built, so that the status area is already present or absent
        // when the main screen comes to make its item.
        statusBar->available = c.statusArea;
        showMainWindow("velmora-demo", c.mainScreen);
        // showMainWindow signs the user in whatever the row says, so the signed-out row can get
        // its state only afterwards, with the window already open.
        User().setLoggedIn(c.signedIn);
        // The counter runs on through the rows, so each row compares with its own starting value.
        // In the third row, for instance, it goes from 1 to 2, and the difference of 1 is what
        // counts.
        const int before = terminations;
        window->close();
        EXPECT_EQ(terminations - before, c.quits ? 1 : 0);
        // Quitting is the quit decision's: until it ends the application the window stays.
        EXPECT_EQ(window->isVisible(), c.quits);
        // Each row needs a window built under its own conditions, so this one is destroyed before
        // the next is made.
        window.reset();
    }
    // The handler refers to a local variable, while the application object belongs to the fixture
    // and lives through TearDown, which may still destroy a window. An empty handler cuts that
    // link before the variable goes.
    application->setTerminationHandler({});
}

TEST_F(MainWindowTest, CtrlQQuitsAndTheTabBarCarriesTheApplicationMenu) {
    int terminations = 0;
    application->setTerminationHandler([&] { ++terminations; });
    showMainWindow();
    QToolButton* menuButton = main->tabsController()->menuButton();
    EXPECT_FALSE(menuButton->isVisible()); // no menu yet
    // The menu is a child of the main screen and so is deleted with it. Both of its entries are
    // the window's own actions, the same ones that the shortcuts trigger.
    auto* menu = new QMenu(main);
    menu->addAction(window->settingsAction());
    menu->addAction(window->quitAction());
    main->tabsController()->setApplicationMenu(menu);
    EXPECT_TRUE(menuButton->isVisible());
    EXPECT_EQ(menuButton->accessibleName(), QStringLiteral("Main Menu"));
    EXPECT_EQ(menuButton->menu(), menu);
    saveScreenshot(*window, "main-window-menu-button");
    setAppearance(AppPreferences::AppearanceOption::Dark);
    saveScreenshot(*window, "main-window-menu-button-dark");
    // Under the pointer and focused, the button keeps to the dark bar (the check measures it).
    menuButton->setAttribute(Qt::WA_UnderMouse, true);
    menuButton->setFocus();
    saveScreenshot(*window, "main-window-menu-button-hovered-dark");
    menuButton->setAttribute(Qt::WA_UnderMouse, false);
    setAppearance(AppPreferences::AppearanceOption::Light);

    // Typed into the active window, as a window manager would make it after a click.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    std::optional<WindowId> askedFrom;
    // Replaces the counting handler with one that also notes which window is asking. That can be
    // read only while the handler runs, so it is copied out at once. Nothing has asked to quit so
    // far, which makes the expected count 1.
    application->setTerminationHandler([&] {
        ++terminations;
        askedFrom = SheetHost::askingWindow();
    });
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(askedFrom, QtSheetHost::idOf(window.get())); // the quit question opens over it
    application->setTerminationHandler({});
}

TEST_F(MainWindowTest, TabsCrossFadeToTheirPagesAndFollowTheBadge) {
    showMainWindow();
    // The index changes when the fade ends, not when it begins. Straight after the click it is
    // therefore still 0 while isTransitioning is already true, and both are read before the event
    // loop gets another turn.
    QTest::mouseClick(button(Tab::Locations), Qt::LeftButton);
    EXPECT_TRUE(pages()->isTransitioning());
    EXPECT_EQ(pages()->selectedTabViewItemIndex(), 0); // until the fade has finished
    ASSERT_TRUE(waitUntil([&] { return pages()->selectedTabViewItemIndex() == 1; }));
    EXPECT_FALSE(pages()->isTransitioning());
    EXPECT_TRUE(button(Tab::Locations)->selected());
    EXPECT_FALSE(button(Tab::Dashboard)->selected());

    // A choice during a fade ends it and starts the next.
    QTest::mouseClick(button(Tab::Support), Qt::LeftButton);
    // Sent without waiting for the Support page, so the first fade is cut short. Only the last
    // choice, page 6, has to be reached.
    QTest::mouseClick(button(Tab::SetupOtherDevices), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pages()->selectedTabViewItemIndex() == 6; }));

    // Another screen asks for a page.
    platform::NotificationCenter::defaultCenter().post(appShowControllerNotification,
                                                       Tab::ReferFriend);
    ASSERT_TRUE(waitUntil([&] { return pages()->selectedTabViewItemIndex() == 5; }));

    // Setting the count updates the badge in the same call, so nothing is awaited. Zero takes the
    // whole badge box away; it does not leave a box that reads "0".
    unseen.set(3);
    ASSERT_NE(button(Tab::Notifications)->badgeLabel(), nullptr);
    EXPECT_EQ(button(Tab::Notifications)->badgeLabel()->text(), QStringLiteral("3"));
    unseen.set(0);
    EXPECT_EQ(button(Tab::Notifications)->badgeBox(), nullptr);
}

// Thousands of unseen messages: the Notifications tab shows its whole title beside the whole
// count, selected or not. The bar is looked at on its own, at its full width, which a window at
// scale 2 on a small screen has no room for.
TEST_F(MainWindowTest, AFiveDigitCountFitsBesideTheTabsWholeTitle) {
    showMainWindow();
    // The count is set before the separate bar exists, so the bar has to take over the present
    // value when it is built and cannot rely on a later change.
    unseen.set(11998);
    // This second bar uses the same tabs model as the one in the window. A click on its tab
    // therefore changes the selection of both, and the count reaches it the same way.
    TabsViewController bar(main->model().tabs());
    bar.show();
    TabButton* tab = bar.tabButton(Tab::Notifications);
    // The unselected look must come first, because the click that selects the tab is not undone
    // between the two rounds.
    for (const bool selected : {false, true}) {
        if (selected)
            QTest::mouseClick(tab, Qt::LeftButton);
        ASSERT_EQ(tab->selected(), selected);
        const std::string screen = selected ? "tab-bar-badge-selected" : "tab-bar-badge";
        saveScreenshot(bar, screen); // the count fits its badge, apart from the title
        ASSERT_NE(tab->badgeLabel(), nullptr);
        EXPECT_EQ(tab->badgeLabel()->text(), QStringLiteral("11998"));
        expectDrawnWhole(*tab, tab->text(), screen);
    }
    // Compact, the image goes below a count too wide to leave it free.
    bar.setCompact(true);
    saveScreenshot(bar, "tab-bar-badge-compact");
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. With a tab 60 high
    // and a badge on rows 4 to 19, 60 - 19 - 1 leaves 40 free rows below it. At least two thirds
    // of the icon's height must fit there, which is 16 rows for an icon of 24.
    const QRect badge = tab->badgeBox()->geometry();
    EXPECT_TRUE(tab->rect().contains(badge));
    EXPECT_GE(tab->height() - badge.bottom() - 1, tab->iconSize().height() * 2 / 3);
}

// A slot starts with an EmptyPage and can be given either a finished widget or a function that
// makes one. Filling a slot must not switch to it, and a maker must not run before its page is
// wanted.
TEST_F(MainWindowTest, APageMountedOrMadeInItsSlotTakesThePlaceholdersPlace) {
    showMainWindow();
    EXPECT_NE(qobject_cast<EmptyPage*>(pages()->page(Tab::Profile)), nullptr);
    auto* profile = new QLabel(QStringLiteral("Profile page"));
    pages()->setPage(Tab::Profile, profile);
    EXPECT_EQ(pages()->page(Tab::Profile), profile);
    EXPECT_FALSE(profile->isVisible()); // the dashboard is still shown
    QTest::mouseClick(button(Tab::Profile), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pages()->selectedTabViewItemIndex() == 4; }));
    EXPECT_TRUE(profile->isVisible());

    // A page given by its maker is made when its tab is first selected, once.
    int made = 0;
    QLabel* refer = nullptr;
    pages()->setPage(Tab::ReferFriend, [&] {
        ++made;
        return refer = new QLabel(QStringLiteral("Refer page"));
    });
    EXPECT_EQ(made, 0);
    QTest::mouseClick(button(Tab::ReferFriend), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pages()->selectedTabViewItemIndex() == 5; }));
    ASSERT_NE(refer, nullptr);
    EXPECT_TRUE(refer->isVisible());
    // Moves away from the made page. The slot must still hold the same widget and the count must
    // stay at 1, so leaving a page neither drops it nor makes it again.
    QTest::mouseClick(button(Tab::Profile), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pages()->selectedTabViewItemIndex() == 4; }));
    EXPECT_EQ(pages()->page(Tab::ReferFriend), refer);
    EXPECT_EQ(made, 1);
}

TEST_F(MainWindowTest, ScreenshotsOfTheEmptyPages) {
    showMainWindow();
    unseen.set(4);
    for (const auto appearance :
         {AppPreferences::AppearanceOption::Light, AppPreferences::AppearanceOption::Dark}) {
        setAppearance(appearance);
        // Becomes the end of the file name: the Locations page, index 1, is saved as
        // "main-window-page1-dark" in the dark round.
        const std::string suffix =
            appearance == AppPreferences::AppearanceOption::Dark ? "-dark" : "-light";
        for (const Tab tab : allAppMainTabs) {
            // Selected through the model, which drives the pages just as a click does. The fade
            // has to be over before the picture is taken, or two pages would be blended in it.
            main->model().tabs().selectTab(tab);
            ASSERT_TRUE(waitUntil([&] { return !pages()->isTransitioning(); }));
            saveScreenshot(*window, "main-window-page" + std::to_string(tabIndex(tab)) + suffix);
        }
        // Goes back to the dashboard so that both appearances start their round from the same
        // page.
        main->model().tabs().selectTab(Tab::Dashboard);
        ASSERT_TRUE(waitUntil([&] { return !pages()->isTransitioning(); }));
    }
}

} // namespace

// The disk of the settings fills while the program runs: the switch the user flips keeps its new
// value for the run, the main window's message bar says once that settings are not being saved,
// and the program goes on.
TEST_F(MainWindowTest, SettingsThatCannotBeSavedAreToldOnceOnTheMessageBar) {
    // On this thread, where the program's settings are written.
    testsupport::FullDisk disk(platform::UserDefaults::standard().file().parent_path());
    // Mounting a small disk is not possible on every machine, so the test is skipped there with
    // the reason that the helper gives.
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    platform::UserDefaults::resetStandardForTesting(); // opened again, on the small disk
    // The notice is given once per run of the program, and all tests share one process. Without
    // this reset, an earlier test that raised it would keep the bar from appearing here.
    UnsavedSettingsNotice::resetForTesting();
    showMainWindow();
    // The Home page as the program mounts it.
    auto* dashboard = new ConnectionComponentsController(zeph, makeZephBPC());
    pages()->setPage(Tab::Dashboard, dashboard);
    ASSERT_TRUE(waitUntil([&] { return dashboard->isVisible(); }));
    NotificationBarController* bar = dashboard->notificationBar();
    EXPECT_FALSE(bar->isVisible());

    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    // The settings window is looked up right after the key press with no wait, so the shortcut has
    // to open it within the key event. The QPointer turns null by itself once the window is
    // deleted.
    QPointer<PreferencesWindowController> settings = PreferencesWindowController::current();
    ASSERT_FALSE(settings.isNull());
    auto* reconnect = settings->findChild<QAbstractButton*>(QStringLiteral("autoReconnectSwitch"));
    ASSERT_NE(reconnect, nullptr);
    ASSERT_TRUE(waitUntil([&] { return reconnect->isVisible(); }));
    // Read first so that the test holds whichever way the switch starts: one click must give the
    // opposite value, and a second must bring this one back.
    const bool before = PreservedPreferences().autoReconnectOnConnectionDrop();

    // Filled only now, when both windows are open, so that the click on the switch is the first
    // change of a setting made on the full disk.
    disk.fill();
    QTest::mouseClick(reconnect, Qt::LeftButton);
    EXPECT_EQ(PreservedPreferences().autoReconnectOnConnectionDrop(), !before)
        << "kept for the run";
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    const QString shown =
        bar->findChild<QLabel*>(QStringLiteral("notificationBarTextLabel"))->text();
    // The bar must carry the title and the message. The texts are escaped before the comparison
    // because the label holds HTML, where a character such as & is written as an entity. A text
    // equal to its key would mean that no translation was found.
    for (const char* key : {"settings.not.saved.title", "settings.not.saved.message"}) {
        const std::string text = Localization::localizedString(key);
        EXPECT_NE(text, key) << "a text in the window's language";
        EXPECT_TRUE(shown.contains(QString::fromStdString(text).toHtmlEscaped()))
            << shown.toStdString();
    }
    ASSERT_TRUE(waitForAnimations(*window));
    saveScreenshot(*window, "main-window-settings-not-saved");
    setAppearance(AppPreferences::AppearanceOption::Dark);
    saveScreenshot(*window, "main-window-settings-not-saved-dark");
    setAppearance(AppPreferences::AppearanceOption::Light);

    // Closed, it stays closed however many writes fail after.
    QTest::mouseClick(bar->findChild<QAbstractButton*>(QStringLiteral("closeButton")),
                      Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
    // Flips the switch back, which is another write to the full disk. There is no event to wait
    // for when nothing should happen, so the loop runs for 50 ms to give the bar a chance to show
    // up wrongly.
    QTest::mouseClick(reconnect, Qt::LeftButton);
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(PreservedPreferences().autoReconnectOnConnectionDrop(), before);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(settings->isVisible());

    // The order matters from here on. The settings window closes and its pending deletion is
    // carried out, since Qt would otherwise leave that to the event loop. Then the disk gets room,
    // the main window goes, and the store is reopened while `disk` is still in scope.
    settings->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    disk.makeRoom();
    window.reset();
    platform::UserDefaults::resetStandardForTesting();
}

// Settings that another user owns (as a run with sudo leaves them) are refused: the bar says so
// in its own words, not that the disk may be full.
TEST_F(MainWindowTest, SettingsOfAnotherUserAreToldAsSuchOnTheMessageBar) {
    // Only root may give a file to another user, so the test is skipped for anybody else.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a settings file of another user needs root to make";
    // The path is copied before the store is dropped. Opening in append mode creates the file if
    // it is absent and keeps its contents if it is there, and the inner block closes the stream
    // before the owner changes.
    const auto file = platform::UserDefaults::standard().file();
    platform::UserDefaults::resetStandardForTesting();
    { std::ofstream made(file, std::ios::app); }
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    platform::UserDefaults::resetStandardForTesting(); // refused, kept in memory
    UnsavedSettingsNotice::resetForTesting();
    showMainWindow();
    auto* dashboard = new ConnectionComponentsController(zeph, makeZephBPC());
    pages()->setPage(Tab::Dashboard, dashboard);
    NotificationBarController* bar = dashboard->notificationBar();
    // No setting is changed in this test: that the file was refused when the store opened is
    // reason enough for the bar to appear.
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    const QString shown =
        bar->findChild<QLabel*>(QStringLiteral("notificationBarTextLabel"))->text();
    EXPECT_TRUE(shown.contains(
        QString::fromStdString(Localization::localizedString("settings.not.saved.another.user"))
            .toHtmlEscaped()))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(
        QString::fromStdString(Localization::localizedString("settings.not.saved.message"))
            .toHtmlEscaped()))
        << shown.toStdString();
    ASSERT_TRUE(waitForAnimations(*window));
    saveScreenshot(*window, "main-window-settings-of-another-user");

    // The window goes before the file gets its owner back, and the store is opened afresh last, so
    // later tests find settings that can be written again.
    window.reset();
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    platform::UserDefaults::resetStandardForTesting();
}

// Every kind of button of the main window and the settings window, focused by the keyboard,
// answers Return and Enter as it answers Space: the tab bar's tabs and its menu button, the
// connect circle, the narrow page's "My locations", the message bar's buttons, the detail card's
// arrow, and the settings window's tabs and push buttons.
TEST_F(MainWindowTest, EveryFocusedButtonAnswersReturnAndEnterAsItAnswersSpace) {
    showMainWindow();
    auto* dashboard = new ConnectionComponentsController(zeph, makeZephBPC());
    pages()->setPage(Tab::Dashboard, dashboard);
    auto* menu = new QMenu(main);
    menu->addAction(window->settingsAction());
    main->tabsController()->setApplicationMenu(menu);
    int menuShown = 0;
    // aboutToShow fires just before the menu appears, so closing it directly would be too early.
    // The zero timer fires at the next turn of the event loop, when the menu is up, and closes it
    // with no further input.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
        ++menuShown;
        QTimer::singleShot(0, menu, &QMenu::close);
    });
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow() && dashboard->isVisible(); }));
    std::vector<NotificationBarModel::Action> barChoices;
    // Posted anew for each key, because pressing the primary button is expected to close the bar.
    // The delegate writes to barChoices, which has to outlive every message posted here.
    const auto showBar = [&] {
        NotificationBarModel::Notification message;
        message.title = "Cannot Connect";
        message.message = "Try again.";
        message.primaryButtonTitle = "Retry";
        message.closeable = true;
        message.delegate = [&](NotificationBarModel::Action action,
                               const NotificationBarModel::Notification&) {
            barChoices.push_back(action);
        };
        platform::NotificationCenter::defaultCenter().post(
            NotificationBarModel::showNotificationName, message);
    };
    // Announces a connection and waits until the detail panel is visible and at rest. The panel is
    // looked up again on each turn because it may not exist before the notification has been
    // handled.
    const auto connected = [&] {
        ConnectionInfo info;
        info.state = ZephConnectionState::Connected;
        platform::NotificationCenter::defaultCenter().post(ZephStateNotice::notificationName, info);
        return waitUntil([&] {
            auto* panel = dashboard->connectionDetailController();
            return panel && panel->isVisible() && waitForAnimations(*window);
        });
    };
    const auto detailArrow = [&]() -> QWidget* {
        auto* panel = dashboard->connectionDetailController();
        return panel ? panel->findChild<QPushButton*>(QStringLiteral("infoButton")) : nullptr;
    };
    QPointer<PreferencesWindowController> settings;
    // Opens the settings window on first use and finds it again through the QPointer later, so
    // both settings rows share one window. It answers null if the window or the named widget is
    // not found, and the loop below then stops with a failure.
    const auto inSettings = [&](const char* name) -> QWidget* {
        if (!settings) {
            window->settingsAction()->trigger();
            settings = PreferencesWindowController::current();
            EXPECT_TRUE(waitUntil([&] { return settings && settings->isVisible(); }));
            QApplication::setActiveWindow(settings);
        }
        return settings ? settings->findChild<QWidget*>(QLatin1String(name)) : nullptr;
    };

    struct Row {
        const char* button;
        std::function<QWidget*()> reach; // shows the button and answers it
        std::function<bool()> answered;  // what the press did
        std::function<void()> undo;      // back to where the row started
    };
    // The number of connects already accounted for. The fake's list is not emptied, so undo raises
    // this mark instead: Return brings the list to 1, the mark becomes 1, and Enter then has to
    // bring it to 2.
    std::size_t connects = 0;
    // The connect circle has its turn before the row that posts a connected state, so it is
    // pressed while none has been announced. The settings rows are last because they move the work
    // to another window.
    const Row rows[] = {
        {"tab", [&] { return button(Tab::Locations); },
         [&] { return pages()->selectedTabViewItemIndex() == tabIndex(Tab::Locations); },
         [&] {
             QTest::mouseClick(button(Tab::Dashboard), Qt::LeftButton);
             waitUntil([&] { return pages()->selectedTabViewItemIndex() == 0; });
         }},
        {"menu", [&] { return main->tabsController()->menuButton(); },
         [&] { return menuShown > 0 && !menu->isVisible(); }, [&] { menuShown = 0; }},
        {"connect circle",
         [&] { return dashboard->findChild<QPushButton*>(QStringLiteral("connectButton")); },
         [&] { return zeph->connects.size() > connects; },
         [&] { connects = zeph->connects.size(); }},
        {"message bar",
         [&]() -> QWidget* {
             // The bar has to be up before its button can be reached, so this row posts the
             // message first.
             showBar();
             return dashboard->notificationBar()->findChild<QPushButton*>(
                 QStringLiteral("primaryButton"));
         },
         [&] {
             // Compares the whole list, so a key that triggered the button twice would leave two
             // entries and fail, as would one that did nothing.
             return barChoices == std::vector{NotificationBarModel::Action::primary} &&
                    !dashboard->notificationBar()->isVisible();
         },
         [&] { barChoices.clear(); }},
        {"My locations",
         [&]() -> QWidget* {
             // The button is offered only when the page is narrow, so the content shrinks to 640
             // by 360 and undo brings it back to 900 by 570.
             MainWindowController::setFirstWindowContentSize({640, 360});
             waitUntil([&] { return dashboard->sidePanelButton()->isVisible(); });
             return dashboard->sidePanelButton();
         },
         [&] { return dashboard->isSidePanelShownOver(); },
         [&] {
             dashboard->closeSidePanelOver();
             MainWindowController::setFirstWindowContentSize({900, 570});
         }},
        {"detail card's arrow", [&]() -> QWidget* { return connected() ? detailArrow() : nullptr; },
         [&] {
             auto* panel = dashboard->connectionDetailController();
             return panel && panel->card()->isVisible() && waitForAnimations(*window);
         },
         [&] { QTest::mouseClick(detailArrow(), Qt::LeftButton); }},
        {"settings tab", [&] { return inSettings("protocolTabButton"); },
         [&] { return settings->tabs()->selectedTab() == PreferencesViewController::Protocol; },
         [&] {
             QTest::mouseClick(settings->findChild<QWidget*>(QStringLiteral("generalTabButton")),
                               Qt::LeftButton);
         }},
        {"settings push button", [&] { return inSettings("changeLanguageButton"); },
         [&] { return host->attachedSheet(QtSheetHost::idOf(settings)).has_value(); },
         [&] {
             // The sheet is a dialog below the settings window. Carrying out pending deletions
             // after it is rejected keeps the next key's search from finding the old dialog in
             // place of the new one.
             auto* sheet = settings->findChild<QDialog*>();
             ASSERT_NE(sheet, nullptr);
             sheet->reject();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
    };
    for (const Row& row : rows) {
        // Eight rows with three keys each make 24 presses, and each press starts from the state
        // that the previous undo restored.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            SCOPED_TRACE(std::string(row.button) + (key == Qt::Key_Space   ? " Space"
                                                    : key == Qt::Key_Enter ? " Enter"
                                                                           : " Return"));
            QWidget* pressed = row.reach();
            ASSERT_NE(pressed, nullptr);
            ASSERT_TRUE(waitUntil([&] { return pressed->isVisible(); }));
            // A widget gets the keyboard focus only in the active window, and the rows are spread
            // over two windows, so the right one is activated for each press.
            QApplication::setActiveWindow(pressed->window());
            pressed->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return pressed->hasFocus(); }));
            // The key goes to whatever widget holds the focus, as a real key press would. Some
            // answers come only after a fade or an animation, hence the wait. A missed answer is
            // not fatal, so undo still runs and the next key gets a proper start.
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_TRUE(waitUntil(row.answered));
            row.undo();
        }
    }
    if (settings)
        settings->close();
    // Deletes the closed settings window now, before TearDown takes away the services it was built
    // on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
