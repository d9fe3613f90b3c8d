/*
 * Checks the tray item and the status popover through the Qt objects they expose. Signals,
 * triggers and clicks are sent straight to those objects, and the results are read from recorded
 * callbacks, widget texts and the calls a fake engine logs. The fixture installs a main queue and
 * the value transformers before a test body runs.
 */
#include "app/core/MainQueue.h"
#include "app/core/screens/MoButton.h"
#include "app/ui/main/MainWindowValueTransformers.h"
#include "app/ui/main/StatusMenu.h"
#include "app/ui/main/StatusMenuModel.h"
#include "app/ui/main/screens/QtStatusBar.h"
#include "app/ui/main/screens/StatusMenuController.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/support/ScreenTest.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

using Button = StatusItem::MouseButton;

class StatusMenuScreensTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        MainQueue::install(mainQueue);
        MainWindowValueTransformers::registerAll(ValueTransformerRegistry::shared());
    }
    // The installed queue is shared state, so it is withdrawn here rather than left for the next
    // test.
    void TearDown() override { MainQueue::install(nullptr); }

    // Title, shortcut key and action for three entries. The actions are empty; a test that needs
    // one fills it in by index.
    static std::vector<StatusItem::MenuItem> entries(const char* first) {
        return {{first, "", {}}, {"Open Velmora", "o", {}}, {"Quit Velmora", "q", {}}};
    }

    std::shared_ptr<platform::QtMainExecutor> mainQueue =
        std::make_shared<platform::QtMainExecutor>();
};

TEST_F(StatusMenuScreensTest, TheTrayTellsLeftFromRightAndOpensTheMenuItIsGiven) {
    QtStatusItem item;
    std::vector<Button> clicks;
    item.action = [&](Button button) { clicks.push_back(button); };
    // Emitting the signal stands in for a click on the tray icon. Four activations give two
    // clicks: Trigger counts as left and Context as right, while double and middle clicks are
    // dropped.
    emit item.trayIcon()->activated(QSystemTrayIcon::Trigger);
    emit item.trayIcon()->activated(QSystemTrayIcon::Context);
    emit item.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    emit item.trayIcon()->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(clicks, (std::vector<Button>{Button::Left, Button::Right}));

    std::vector<std::string> happened;
    auto menuItems = entries("Connect");
    // Set before popUpMenu, which is handed the finished list.
    menuItems[2].action = [&] { happened.push_back("quit"); };
    item.popUpMenu(menuItems, [&] { happened.push_back("closed"); });
    QMenu* menu = item.openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(menu->actions()[0]->shortcut().isEmpty());
    // The one-letter key "q" becomes Ctrl+Q, while the empty key above gives no shortcut at all.
    EXPECT_EQ(menu->actions()[2]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    menu->actions()[2]->trigger();
    // trigger() runs the action but leaves the menu open, so hiding it brings the close. The
    // expected order puts the entry's action before the closed callback.
    menu->hide();
    EXPECT_EQ(happened, (std::vector<std::string>{"quit", "closed"}));
    // Delivers pending deleteLater requests now instead of waiting for the event loop. The local
    // menu pointer must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(item.openMenu(), nullptr); // gone once closed
}

TEST_F(StatusMenuScreensTest, ScreenshotsOfTheStatusMenuAndThePopover) {
    auto zeph = std::make_shared<FakeZephControl>();
    for (const auto appearance :
         {AppPreferences::AppearanceOption::Light, AppPreferences::AppearanceOption::Dark}) {
        setAppearance(appearance);
        const std::string suffix =
            appearance == AppPreferences::AppearanceOption::Dark ? "-dark" : "-light";
        // Set on each pass before the menu and the popover are built, since both take their first
        // texts from this state.
        zeph->status = zephsdk::ZephVPNState::connected;
        // The entries with the bundle's texts, as the status item builds them while connected.
        std::unique_ptr<QMenu> menu(
            QtStatusItem::makeMenu(StatusMenu(AppPreferences(), zeph).menuItems()));
        ASSERT_EQ(menu->actions().size(), 3);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Disconnect"));
        menu->popup(QPoint(40, 40));
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        saveScreenshot(*menu, "status-menu" + suffix);

        StatusMenuController popover(std::make_shared<StatusMenuModel>(zeph));
        auto* toggle = popover.findChild<MoButton*>(QStringLiteral("toggleConnectionButton"));
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->text(), QStringLiteral("Disconnect"));
        // Only the popover's model hears of this; zeph->status stays connected. The button now
        // reads "Connect" while the engine is still up, which is the mismatch the click below
        // relies on.
        popover.model()->zephStatusNotification(ZephConnectionState::Disconnected);
        EXPECT_EQ(toggle->text(), QStringLiteral("Connect"));
        EXPECT_EQ(popover.findChild<QLabel*>(QStringLiteral("stateLabel"))->text(),
                  QStringLiteral("Not Connected"));
        popover.show();
        saveScreenshot(popover, "status-popover" + suffix);

        // Drops whatever was logged while the menu and popover were built, so the comparison
        // covers the click alone.
        zeph->calls.clear();
        toggle->click(); // the engine is still connected: disconnect
        EXPECT_EQ(zeph->calls, std::vector<std::string>{"disconnectVPN"});
    }
}

} // namespace
