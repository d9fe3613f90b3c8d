#include "app/account/StatusMenuOptionsHandler.h"
#include "app/account/screens/InitialViewController.h"
#include "app/account/screens/LoginViewController.h"
#include "app/cloud/screens/UpdateView.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/User.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/main/RecordingStatusBar.h"
#include "app/ui/main/StatusBar.h"
#include "app/ui/main/screens/AppMainViewController.h"
#include "app/ui/main/screens/ApplicationMenu.h"
#include "app/ui/main/screens/DashboardViewController.h"
#include "app/ui/main/screens/MainWindowController.h"
#include "app/ui/main/screens/QtDesktopApplication.h"
#include "app/ui/main/screens/TabsViewController.h"
#include "tests/app/account/screens/AccountScreensTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace accountscreens;

namespace {

// The application's first window as the program builds it: the start-up screen in the main
// window, its main screen (made at the first sign-in) with the tab bar and the application menu.
class FirstWindowTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        StatusBar::install(statusBar);
        DesktopApplication::install(desktop);
        // Windows sized by their content, alerts still recorded.
        host = QtSheetHost::installForApplication();
        handler.setUpdateViewLoader(&UpdateView::load);
        window = std::make_unique<MainWindowController>();
        host->addWindow(window.get());
        initial = new InitialViewController;
        initial->setMainScreen([this] {
            main = new AppMainViewController(unseen, &makeFacade);
            // The dashboard stands in as a page wider than the sign-in form, as the program's
            // is (its side panel beside the connection view).
            auto* dashboard = new QWidget;
            dashboard->setObjectName(QStringLiteral("dashboardStandIn"));
            dashboard->setMinimumSize(640, 480);
            main->dashboardController()->setPage(AppMainTab::Dashboard, dashboard);
            main->tabsController()->setApplicationMenu(new ApplicationMenu(handler, *window, main));
            return main;
        });
        window->setContentViewController(initial);
        window->show();
        settle();
    }
    void TearDown() override {
        window.reset();
        DesktopApplication::install(nullptr);
        StatusBar::install(nullptr);
        AccountScreenTest::TearDown();
    }

    LoginViewController& login() const { return *initial->loginController(); }
    QScrollArea& scroller() const { return *window->findChild<QScrollArea*>("contentScrollArea"); }

    void signIn() {
        const auto demo = devservice::AccountServer::demoSignIn();
        auto* name = login().findChild<QLineEdit*>("usernameTextField");
        auto* password = login().findChild<QLineEdit*>("passwordTextField");
        name->clear();
        password->clear();
        name->setFocus();
        QTest::keyClicks(name, QString::fromStdString(demo.username));
        password->setFocus();
        QTest::keyClicks(password, QString::fromStdString(demo.password));
        QTest::mouseClick(login().findChild<QPushButton*>("loginButton"), Qt::LeftButton);
        ASSERT_TRUE(pump([&] { return main && main->isVisible(); }));
        settle();
    }

    // Opens the application menu with its button and clicks the entry so named, as a user does.
    void chooseFromApplicationMenu(const QString& entry) {
        QToolButton* button = main->tabsController()->menuButton();
        ASSERT_TRUE(button->isVisible());
        bool chosen = false;
        // The menu runs its own loop while it is open: the entry is clicked from inside it.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                if (action->objectName() == entry) {
                    QTest::mouseClick(menu, Qt::LeftButton, {},
                                      menu->actionGeometry(action).center());
                    chosen = true;
                }
        });
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(chosen) << "no open menu with " << entry.toStdString();
    }

    void logOutThroughTheMenu() {
        ASSERT_NO_FATAL_FAILURE(chooseFromApplicationMenu("logoutAction"));
        ASSERT_TRUE(pump([&] { return login().isVisible(); }));
        settle();
    }

    std::shared_ptr<RecordingStatusBar> statusBar = std::make_shared<RecordingStatusBar>();
    std::shared_ptr<QtDesktopApplication> desktop = std::make_shared<QtDesktopApplication>();
    std::shared_ptr<QtSheetHost> host;
    StatusMenuOptionsHandler handler;
    platform::Observable<std::int64_t> unseen{0};
    std::unique_ptr<MainWindowController> window;
    InitialViewController* initial = nullptr;
    AppMainViewController* main = nullptr;
};

} // namespace

TEST_F(FirstWindowTest, AfterLogOutThroughTheMenuTheSignInLooksAsAtStart) {
    ASSERT_TRUE(login().isVisible());
    const QSize windowAtStart = window->size();
    const QSize formAtStart = login().size();
    Screens::expectNoScrollBar(*scroller().horizontalScrollBar(), "sign-in-at-start");

    // Twice: at the first sign-in the main screen is made, at the second it is there already.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(signIn());
        EXPECT_GT(window->width(), windowAtStart.width()); // the main screen's size
        ASSERT_NO_FATAL_FAILURE(logOutThroughTheMenu());
        EXPECT_FALSE(User().loggedIn());
        EXPECT_EQ(window->size(), windowAtStart);
        EXPECT_EQ(login().size(), formAtStart);
        Screens::expectNoScrollBar(*scroller().horizontalScrollBar(), "sign-in-after-log-out");
    }
    Screens::saveWindowScreenshot(*window, "sign-in-after-log-out");
    if (Screens::startingAppearance() != AppPreferences::AppearanceOption::Dark) {
        setAppearance(AppPreferences::AppearanceOption::Dark);
        Screens::saveWindowScreenshot(*window, "sign-in-after-log-out-dark");
    }
}
