#include "tests/e2e/JourneyFixture.h"

#include <QJsonDocument>

namespace e2e {
namespace {

// At scale 2 on a small laptop screen, under a window manager with a panel along the top: each
// window's frame lies on the screen's free area, and what the window is for is in view without
// scrolling: the main window's tab bar whatever its page, and the side panel's rows one click
// away.
class SmallScreen : public JourneyFixture, public ::testing::WithParamInterface<const char*> {
protected:
    SmallScreen() : JourneyFixture(GetParam()) {}

    // Framed by the window manager (its title bar above the inside), the frame wholly on the
    // free area.
    ::testing::AssertionResult framedOnScreen(const QString& name) {
        QJsonObject shown;
        const bool placed = becomes([&] {
            shown = window(name);
            const QRect frame = rectOf(shown.value("frame"));
            return rectOf(shown.value("geometry")).top() > frame.top() &&
                   rectOf(shown.value("available")).contains(frame);
        });
        if (!placed)
            return ::testing::AssertionFailure()
                   << name.toStdString() << ": " << QJsonDocument(shown).toJson().toStdString();
        return ::testing::AssertionSuccess();
    }
};

TEST_P(SmallScreen, EveryWindowFitsAtScaleTwoWithItsControlsInView) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(DesktopSession::Tray::XEmbed));
    QProcessEnvironment scaled;
    scaled.insert("QT_SCALE_FACTOR", "2");
    ASSERT_NO_FATAL_FAILURE(startApplication(scaled));

    // The sign-in form: its fields and its button.
    ASSERT_TRUE(shows("loginView"));
    EXPECT_TRUE(framedOnScreen("mainWindow"));
    for (const char* control : {"usernameTextField", "passwordTextField", "loginButton"})
        EXPECT_TRUE(shows(control, inView)) << control;
    screenshotDesktop("01-sign-in");

    // The main window: Connect and the status under it.
    ASSERT_NO_FATAL_FAILURE(signIn(demoUser, demoPassword));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    EXPECT_TRUE(framedOnScreen("mainWindow"));
    for (const char* control : {"connectButton", "statusLabel"})
        EXPECT_TRUE(shows(control, inView)) << control;
    // The tab bar beside the page, every tab and the menu's button.
    for (const char* control : {"applicationMenuButton", "dashboardTabButton", "locationTabButton",
                                "notificationsTabButton", "supportTabButton", "profileTabButton",
                                "referFriendTabButton", "setupOtherDevicesTabButton"})
        EXPECT_TRUE(shows(control, inView)) << control;
    screenshotDesktop("02-home");

    // The page is too narrow for the side panel beside it: its rows are one click away, over the
    // page, until Esc.
    ASSERT_TRUE(shows("sidePanelButton", inView));
    ASSERT_TRUE(succeeded(driver.click("sidePanelButton")));
    EXPECT_TRUE(shows("leftPanelTableView", inView));
    screenshotDesktop("03-side-panel");
    ASSERT_TRUE(succeeded(driver.key("leftPanelTableView", "Esc")));
    EXPECT_TRUE(driver.waitUntilGone("leftPanelTableView"));

    // The settings window: its tab bar; the page scrolls beneath it.
    ASSERT_NO_FATAL_FAILURE(openSettings());
    EXPECT_TRUE(framedOnScreen("preferencesWindow"));
    EXPECT_TRUE(shows("tabBarWidget", inView));
    screenshotDesktop("04-settings");
    ASSERT_NO_FATAL_FAILURE(closeSettings());
}

INSTANTIATE_TEST_SUITE_P(Laptop, SmallScreen, ::testing::Values("1366x768", "1280x720"),
                         [](const auto& screen) { return std::string(screen.param); });

} // namespace
} // namespace e2e
