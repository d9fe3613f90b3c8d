/*
 * Checks where the main and settings windows open, how large they are, and when the main window's
 * content scrolls. The fixture installs the main queue and the sheet host first, then each test
 * opens the main window through showMainWindow and compares it with the primary screen's available
 * area. Layout and window changes may arrive through the event loop, so many of the checks poll
 * with waitUntil.
 */
#include "app/core/MainQueue.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/ui/main/screens/MainWindowController.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "tests/support/ScreenTest.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

class WindowPlacementScreenTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        MainQueue::install(mainQueue);
        host = QtSheetHost::installForApplication();
    }
    void TearDown() override {
        // Windows go first, settings before main, and only then the host and queue they were
        // opened under. Deleting is harmless when no settings window exists, as delete ignores
        // null.
        delete PreferencesWindowController::current();
        window.reset();
        SheetHost::install(nullptr);
        MainQueue::install(nullptr);
        // A frame left in the defaults would decide where the next test's window opens.
        platform::UserDefaults::standard().removeObjectForKey(frameKey);
    }

    // A failed ASSERT in here returns from this helper only; the calling test carries on.
    void showMainWindow(QSize content) {
        window = std::make_unique<MainWindowController>();
        // The host gets a plain pointer; the fixture's unique_ptr remains the owner.
        host->addWindow(window.get());
        window->setContentViewController(new QWidget);
        MainWindowController::setFirstWindowContentSize({content.width(), content.height()});
        window->show();
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    }

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Must equal the key under which the window looks up its saved frame, or the position stored
    // by the first test would have no effect.
    const std::string frameKey =
        std::string("NSWindow Frame ") + MainWindowController::frameAutosaveName;
    std::shared_ptr<platform::QtMainExecutor> mainQueue =
        std::make_shared<platform::QtMainExecutor>();
    std::shared_ptr<QtSheetHost> host;
    std::unique_ptr<MainWindowController> window;
};

TEST_F(WindowPlacementScreenTest, AWindowSavedMostlyOffScreenComesBackWhollyOnIt) {
    const QRect area = available();
    // Stored before the window is created, as x and y separated by a space. On an area 1920 wide
    // starting at 0, x is 1919 - 100 = 1819, which leaves 101 columns of a 900 wide window on the
    // screen.
    platform::UserDefaults::standard().set(frameKey, std::to_string(area.right() - 100) + " " +
                                                         std::to_string(area.bottom() - 50));
    showMainWindow({900, 570});
    EXPECT_EQ(window->size(), QSize(900, 570));
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
}

TEST_F(WindowPlacementScreenTest, ContentLargerThanTheScreenScrollsInAWindowThatFits) {
    const QRect area = available();
    // Asks for 400 more in width and 300 more in height than the screen offers, so the window
    // cannot take the size it is given.
    showMainWindow({area.width() + 400, area.height() + 300});
    EXPECT_TRUE(area.contains(window->frameGeometry()));
    auto* scroller = window->findChild<QScrollArea*>(QStringLiteral("contentScrollArea"));
    ASSERT_NE(scroller, nullptr);
    // Content that can shrink is laid out to the window: nothing scrolls.
    QWidget* content = window->contentViewController();
    EXPECT_TRUE(waitUntil([&] { return content->width() == scroller->viewport()->width(); }));
    // A maximum of 0 means the bar has no range, so there is nothing to scroll.
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0);

    // Content that cannot shrink that far scrolls.
    content->setMinimumSize(area.width() + 400, area.height() + 300);
    // The explicit minimum now exceeds the viewport in both directions, and the scroll area may
    // not shrink the content below it.
    EXPECT_TRUE(waitUntil([&] { return scroller->horizontalScrollBar()->maximum() > 0; }));
    EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);

    // Lifted first, since the old minimum would keep the content larger than the viewport even at
    // the new window size.
    content->setMinimumSize(0, 0);
    // Applies to the window already on screen, and the size is read back without waiting.
    MainWindowController::setFirstWindowContentSize({900, 570});
    EXPECT_EQ(window->size(), QSize(900, 570)) << "where it fits, the content's own size";
    EXPECT_TRUE(waitUntil([&] { return scroller->horizontalScrollBar()->maximum() == 0; }));
}

TEST_F(WindowPlacementScreenTest, AWrappingMessageInContentThatFitsCallsForNoScrollBars) {
    showMainWindow({900, 570});
    // A message bar's long text wraps at the top of the content, as after a failed connect.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // A wrapping label's height depends on its width, so a layout that measured it too narrow
    // would ask for more height than it needs and bring up scroll bars.
    auto* bar =
        new QLabel(QString(QStringLiteral("The server refused the connection. ")).repeated(12));
    bar->setWordWrap(true);
    layout->addWidget(bar);
    auto* page = new QWidget; // the dashboard under it, which takes what is left
    // Out of 570 this leaves 130 for the message, the layout's margins and the spacing.
    page->setMinimumHeight(440);
    layout->addWidget(page, 1);
    window->setContentViewController(content);
    auto* scroller = window->findChild<QScrollArea*>(QStringLiteral("contentScrollArea"));
    ASSERT_NE(scroller, nullptr);
    // The heights mean something only once the content has its final width, because the wrapping
    // follows from it.
    ASSERT_TRUE(waitUntil([&] { return content->isVisible() && content->width() == 900; }));
    // The bars may already read 0 before the layout has settled, so a scroll range that turns up
    // late gets time to show.
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(content->size(), QSize(900, 570));

    // Content that cannot fit even at its smallest scrolls, up and down only.
    page->setMinimumHeight(700);
    // The page alone now needs 700 of a window 570 high. The width still fits because the text
    // wraps, so the horizontal range stays at 0.
    EXPECT_TRUE(waitUntil([&] { return scroller->verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
    // The content keeps at least its layout's minimum height; the overflow is scrolled, not
    // squeezed.
    EXPECT_GE(content->height(), content->minimumSizeHint().height());
}

TEST_F(WindowPlacementScreenTest, SettingsOpenCentredOnTheMainWindowAndEscapeOrCtrlWCloseThem) {
    showMainWindow({900, 570});
    // Moved by hand, so the settings have to follow where the main window is now, not where it
    // opened.
    window->move(available().topLeft() + QPoint(20, 80));
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // A QPointer, because closing may delete the window while the test still holds on to it.
        QPointer<PreferencesWindowController> settings =
            PreferencesWindowController::showPreferences();
        ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }));
        // Worked out anew at each call, as either window may still be moving while the test polls.
        const auto offset = [&] {
            return settings->geometry().center() - window->geometry().center();
        };
        // Centres are whole pixels, so a little rounding is allowed: an offset of (1, 1) passes
        // and (2, 1) does not.
        EXPECT_TRUE(waitUntil([&] { return offset().manhattanLength() <= 2; }))
            << offset().x() << "," << offset().y() << " main " << window->geometry().y() << " "
            << window->height() << " settings " << settings->geometry().y() << " "
            << settings->height();
        // Each key once: a key registered twice is an ambiguous shortcut that does nothing.
        const auto* close = settings->findChild<QAction*>(QStringLiteral("closeSettingsAction"));
        ASSERT_NE(close, nullptr);
        const QList<QKeySequence> keys = close->shortcuts();
        EXPECT_TRUE(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_W)));
        for (const QKeySequence& shortcut : keys)
            EXPECT_EQ(keys.count(shortcut), 1) << shortcut.toString().toStdString();
        // Window shortcuts fire only in the active window, so the key is sent once activation has
        // come through.
        settings->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return settings->isActiveWindow(); }));
        QTest::keySequence(settings.data(), key);
        EXPECT_TRUE(waitUntil([&] { return settings.isNull() || !settings->isVisible(); }))
            << key.toString().toStdString();
        // Does nothing if the window is already gone, as the QPointer is then null. Otherwise it
        // keeps the closed window from lasting into the next pass, which needs to open a fresh
        // one.
        delete settings.data(); // closed windows go with the next turn of the event loop
    }
}

} // namespace
