/*
 * Runs the application menu against a real main window and checks what each triggered entry
 * causes. The fixture signs in a demo account, installs a desktop application whose termination
 * only bumps a counter, then builds the window and the menu over it. Tests fetch an entry by
 * object name, trigger it, and read the result from the recorded alerts, opened addresses, tracked
 * events or service calls. The installed desktop application is shared state outside the fixture,
 * so teardown has to clear it.
 */
#include "app/account/StatusMenuOptionsHandler.h"
#include "app/cloud/screens/MainViewController.h"
#include "app/cloud/screens/UpdateView.h"
#include "app/core/User.h"
#include "app/core/screens/WidgetAccessory.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/main/screens/ApplicationMenu.h"
#include "app/ui/main/screens/MainWindowController.h"
#include "app/ui/main/screens/QtDesktopApplication.h"
#include "tests/app/account/screens/AccountScreensTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

using namespace accountscreens;

namespace {

// The application menu as the program builds it: over the service handler (no services
// started) and the main window, whose quit goes through the installed desktop application.
class ApplicationMenuTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        // Each test starts with a session, which the log-out test later ends.
        signInDemoAccount();
        // Counting in place of quitting lets the quit entry run its full path without ending the
        // test program.
        desktop->setTerminationHandler([this] { ++terminations; });
        DesktopApplication::install(desktop);
        handler.setUpdateViewLoader(&UpdateView::load);
        window = std::make_unique<MainWindowController>();
        menu = std::make_unique<ApplicationMenu>(handler, *window);
    }
    void TearDown() override {
        // The menu was built from the window, so it goes first; the reverse order would leave it
        // working over a destroyed window.
        menu.reset();
        window.reset();
        // The termination handler captures this fixture, so the installed application must not
        // outlast it.
        DesktopApplication::install(nullptr);
        AccountScreenTest::TearDown();
    }

    // Looks among the menu's child objects first, then among the actions it shows, since a QMenu
    // can show an action that another object owns. An unknown name records a failure and returns
    // null, which the callers dereference at once, so a renamed entry stops the run there.
    QAction* entry(const char* name) const {
        auto* action = menu->findChild<QAction*>(QLatin1String(name));
        if (!action)
            for (QAction* candidate : menu->actions())
                if (candidate->objectName() == QLatin1String(name))
                    action = candidate;
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    std::shared_ptr<QtDesktopApplication> desktop = std::make_shared<QtDesktopApplication>();
    int terminations = 0;
    // Declared before the menu that is built from it: members are destroyed in reverse order, so
    // the handler outlives the menu.
    StatusMenuOptionsHandler handler;
    std::unique_ptr<MainWindowController> window;
    std::unique_ptr<ApplicationMenu> menu;
};

} // namespace

TEST_F(ApplicationMenuTest, EntriesInTheirOrderWithTheirShortcuts) {
    // Separators become "-" so that one list comparison covers the titles, the order and the
    // grouping.
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Settings…", "-", "Check for Updates…", "Contact Support", "FAQ",
                                   "About Velmora", "-", "Log Out", "Quit"}));
    EXPECT_EQ(entry("settingsAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(entry("quitAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The window's own actions: their shortcuts work while the menu is closed.
    EXPECT_TRUE(window->actions().contains(entry("quitAction")));
    EXPECT_TRUE(window->actions().contains(entry("settingsAction")));
}

TEST_F(ApplicationMenuTest, CheckForUpdatesShowsTheUpdateViewInAnInformationalAlert) {
    entry("checkForUpdatesAction")->trigger();
    // Stops here on any other count, because the lines below read the last presented alert.
    ASSERT_EQ(presenter->presented.size(), 1u);
    const auto& alert = presenter->last().alert;
    EXPECT_EQ(alert.messageText, "Checking for updates");
    EXPECT_TRUE(alert.informativeText.empty());
    EXPECT_EQ(alert.alertStyle, AlertStyle::Informational);
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    // The casts go from the alert's accessory to its widget and then to the view; a null at either
    // step means the alert carries something else, and the test stops before using it.
    const auto accessory = std::dynamic_pointer_cast<WidgetAccessory>(alert.accessoryView);
    ASSERT_NE(accessory, nullptr);
    auto* view = qobject_cast<UpdateView*>(accessory->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->message(), QStringLiteral("Looking for a newer version of Velmora…"));
}

TEST_F(ApplicationMenuTest, SupportAndFaqOpenTheirPagesWithTheLinkParameters) {
    entry("contactSupportAction")->trigger();
    entry("faqAction")->trigger();
    ASSERT_EQ(workspace->openedURLs.size(), 2u);
    EXPECT_TRUE(
        workspace->openedURLs[0].starts_with("https://www.velmora.test/applinks/livechat?"));
    EXPECT_TRUE(workspace->openedURLs[1].starts_with(
        "https://www.velmora.test/applinks/frequently-asked-questions?"));
    // Checked on both addresses: the prefixes above end in "?", so they prove only that a query
    // follows, not what it holds.
    for (const auto& address : workspace->openedURLs)
        EXPECT_NE(address.find("theme=light"), std::string::npos) << address;
}

TEST_F(ApplicationMenuTest, AboutOpensOneWindowWithTheVersionAndItsFeedbackButton) {
    entry("aboutAction")->trigger();
    QWidget* about = ApplicationMenu::showAbout(window.get()); // raised again, not a second one
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    // Two showings have been asked for by now, one by the entry and one by the direct call; a
    // single controller inside shows that the content was not built twice.
    EXPECT_EQ(about->findChildren<MainViewController*>().size(), 1);
    auto* version = about->findChild<QLabel*>("versionLabel");
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version->text().startsWith("Version "));
    Screens::saveScreenshot(*about, "about-window");
    about->findChild<QPushButton*>("submitFeedbackButton")->click();
    EXPECT_EQ(events("app_submit_feedback").size(), 1u);
    ASSERT_EQ(workspace->openedURLs.size(), 1u);
    EXPECT_TRUE(
        workspace->openedURLs[0].starts_with("https://www.velmora.test/applinks/feedback?"));
    about->close();
}

TEST_F(ApplicationMenuTest, LogOutEndsTheSessionAndQuitGoesThroughTheQuitDecision) {
    entry("logoutAction")->trigger(); // the VPN is down: no question
    // Triggering the entry need not have ended the session by the time it returns, so the
    // condition is pumped for. A fresh User is made on each check to read the current state.
    EXPECT_TRUE(pump([] { return !User().loggedIn(); }));
    // The whole list is compared, so an extra, missing or reordered call fails: the kill switch
    // goes off before the credential is set.
    EXPECT_EQ(zeph->calls, (std::vector<std::string>{"disableKillSwitch", "setZephCredential"}));

    entry("quitAction")->trigger();
    EXPECT_EQ(terminations, 1);
}
