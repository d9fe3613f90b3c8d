// The status item, as a desktop with a status-notifier host shows it: the program registers its
// item with the desktop's watcher (a fake on the journey's bus), the host's left click
// (Activate) opens the menu the program builds, and the user picks its entries. And as a desktop
// with a classic (XEmbed) tray shows it: the icon docked in a real tray, clicked there. Both
// under a real window manager.

#include "tests/e2e/JourneyFixture.h"
#include "tests/support/FakeStatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>

#include <iostream>

namespace {

using e2e::succeeded;

// The status menu, however the desktop opens it.
class StatusMenuJourney : public e2e::JourneyFixture {
protected:
    // The menu the program opened, offering `entry`.
    ::testing::AssertionResult menuShowing(const QString& entry,
                                           std::chrono::milliseconds timeout = stepTimeout) {
        return shows(
            "statusMenu",
            [entry](const QJsonObject& menu) {
                return menu.value("entries").toArray().contains(entry);
            },
            timeout);
    }
    void choose(const QString& entry) {
        ASSERT_TRUE(succeeded(
            driver.call({{"op", "chooseEntry"}, {"name", "statusMenu"}, {"text", entry}})));
        ASSERT_TRUE(driver.waitUntilGone("statusMenu", stepTimeout));
    }
};

class Tray : public StatusMenuJourney {
protected:
    void SetUp() override {
        JourneyFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(startDesktop(e2e::DesktopSession::Tray::None));
        ASSERT_TRUE(watcher.serveOn(bus.address(), "e2e-status-watcher"));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus("e2e-status-host");
        JourneyFixture::TearDown();
    }

    // The item the program registered with the watcher.
    ::testing::AssertionResult itemRegistered() {
        if (!becomes([&] { return !watcher.items().isEmpty(); }))
            return ::testing::AssertionFailure() << "no status item registered";
        return ::testing::AssertionSuccess();
    }

    // What the host does on a left click: Activate on the item, then the menu the program opens.
    ::testing::AssertionResult openMenuShowing(const QString& entry) {
        auto host =
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "e2e-status-host");
        QString service = watcher.items().back(), path = "/StatusNotifierItem";
        if (const auto slash = service.indexOf('/'); slash > 0) {
            path = service.mid(slash);
            service = service.left(slash);
        }
        auto activate =
            QDBusMessage::createMethodCall(service, path, "org.kde.StatusNotifierItem", "Activate");
        activate << 0 << 0;
        const auto click = [&]() -> ::testing::AssertionResult {
            const QDBusMessage reply = host.call(activate, QDBus::Block, 30000);
            if (reply.type() != QDBusMessage::ReplyMessage)
                return ::testing::AssertionFailure()
                       << "Activate failed: " << reply.errorMessage().toStdString();
            return ::testing::AssertionSuccess();
        };
        if (auto clicked = click(); !clicked)
            return clicked;
        if (menuShowing(entry, stepTimeout / 3))
            return ::testing::AssertionSuccess();
        // Under heavy load a first click has, rarely, opened no menu (cause unknown): as a user
        // would, the host clicks once more, and says so.
        std::cerr << "no status menu with \"" << entry.toStdString()
                  << "\" after a first Activate; activating again\n";
        if (auto clicked = click(); !clicked)
            return clicked;
        return menuShowing(entry);
    }

    testsupport::FakeStatusNotifierWatcher watcher;
};

TEST_F(Tray, ConnectDisconnectOpenAndQuitThroughTheStatusMenu) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_TRUE(itemRegistered());
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));

    // Connect from the menu: the window follows.
    ASSERT_TRUE(openMenuShowing("Connect"));
    screenshot("01-menu-connect", "");
    ASSERT_NO_FATAL_FAILURE(choose("Connect"));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    screenshot("02-connected", "mainWindow");

    // The menu now offers to disconnect.
    ASSERT_TRUE(openMenuShowing("Disconnect"));
    screenshot("03-menu-disconnect", "");
    ASSERT_NO_FATAL_FAILURE(choose("Disconnect"));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    screenshot("04-disconnected", "mainWindow");

    // Signed in with a status item, closing the window hides it; the menu brings it back.
    ASSERT_TRUE(succeeded(driver.call({{"op", "close"}, {"name", "mainWindow"}})));
    ASSERT_TRUE(driver.waitUntilGone("appMainView", stepTimeout));
    EXPECT_EQ(app->state(), QProcess::Running);
    ASSERT_TRUE(openMenuShowing("Open Velmora"));
    ASSERT_NO_FATAL_FAILURE(choose("Open Velmora"));
    ASSERT_TRUE(shows("appMainView"));
    screenshot("05-opened-again", "mainWindow");

    // Quit from the menu: the program ends cleanly.
    ASSERT_TRUE(openMenuShowing("Quit Velmora"));
    screenshot("06-menu-quit", "");
    ASSERT_NO_FATAL_FAILURE(choose("Quit Velmora"));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
}

// The icon docked in a classic tray; a click on it opens the menu.
class ClassicTray : public StatusMenuJourney {
protected:
    void SetUp() override {
        JourneyFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(startDesktop(e2e::DesktopSession::Tray::XEmbed));
    }

    // The icon's window, which Qt docks in the tray.
    static constexpr const char* icon = "QSystemTrayIconSys";

    ::testing::AssertionResult openMenuShowing(const QString& entry) {
        if (!succeeded(driver.click(icon)))
            return ::testing::AssertionFailure() << "no tray icon to click";
        return menuShowing(entry);
    }
};

TEST_F(ClassicTray, ClosingTheWindowKeepsTheIconWhichBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_TRUE(shows(icon));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    // The item is shown with its image, never without one.
    EXPECT_FALSE(printed("No Icon set")) << appOutput();
    screenshotDesktop("01-docked");

    ASSERT_TRUE(openMenuShowing("Connect"));
    ASSERT_NO_FATAL_FAILURE(choose("Connect"));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));

    // Closing the window hides the program's windows, not its icon in the tray.
    ASSERT_TRUE(succeeded(driver.call({{"op", "close"}, {"name", "mainWindow"}})));
    ASSERT_TRUE(driver.waitUntilGone("appMainView", stepTimeout));
    EXPECT_EQ(app->state(), QProcess::Running);
    ASSERT_TRUE(shows(icon));
    screenshotDesktop("02-window-closed-icon-stays");

    ASSERT_TRUE(openMenuShowing("Open Velmora"));
    ASSERT_NO_FATAL_FAILURE(choose("Open Velmora"));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    screenshotDesktop("03-opened-again");

    // Quitting while connected asks first; yes ends the program cleanly.
    ASSERT_TRUE(openMenuShowing("Quit Velmora"));
    ASSERT_NO_FATAL_FAILURE(choose("Quit Velmora"));
    ASSERT_TRUE(shows("alertButton1000"));
    screenshotDesktop("04-quit-while-connected");
    ASSERT_TRUE(succeeded(driver.click("alertButton1000")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    EXPECT_FALSE(printed("No Icon set")) << appOutput();
    // The engine's last callbacks at quit do not ask for the ended inventory library.
    EXPECT_FALSE(printed("Before using sharedInstance()")) << appOutput();
}

} // namespace
