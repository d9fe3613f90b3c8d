/*
 * Opens the settings window, changes its tabs, resizes and closes it, and checks its geometry,
 * titles and scrolling against the screen's available area. Nearly every test gets the shared
 * window from showPreferences(), reaches the pages through tabs(), and waits for resizeDone before
 * comparing sizes, because a tab change can animate the window. closeWindow then destroys the
 * window, so the next showPreferences() starts with none open. The kill switch's report outlives a
 * window as well, so the test that makes one resets it at its end.
 */
#include "app/connection/KillSwitch.h"
#include "app/core/Localization.h"
#include "app/ui/main/screens/ApplicationMenu.h"
#include "app/ui/settings/screens/PreferencesViewController.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/ScreenTest.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

using PreferencesWindowTest = testsupport::ScreenTest;

// A page with a chosen size hint, so that a test can predict the window's size from its own
// numbers instead of from fonts and translated text. The hint is only a wish: a layout may give
// the page less unless a minimum is set too.
class SizedScreen final : public QWidget {
public:
    explicit SizedScreen(QSize size) : size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

// A null animation means the window is at rest, whether one has ended or none ever began. Waiting
// on this alone therefore does not prove that anything was animated.
bool resizeDone(PreferencesViewController& tabs) {
    return tabs.resizeAnimation() == nullptr;
}

// Closing the window ends it (its deletion is deferred to the event loop).
void closeWindow(QPointer<PreferencesWindowController>& window) {
    window->close();
    // A null receiver delivers the deferred deletions of all objects at once; until then the
    // QPointer would still point at the closed window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(PreferencesWindowController::current(), nullptr);
}

TEST_F(PreferencesWindowTest, ChangingTabsKeepsTheTopEdge) {
    QPointer<PreferencesWindowController> window = PreferencesWindowController::showPreferences();
    auto& tabs = *window->tabs();
    // The two pages share their width and differ in height by 460 - 260 = 200, the only change a
    // switch between them should make.
    tabs.setScreen(PreferencesViewController::General, new SizedScreen({520, 460}));
    tabs.setScreen(PreferencesViewController::Protocol, new SizedScreen({520, 260}));
    EXPECT_EQ(PreferencesWindowController::showPreferences(), window.data()); // one window
    // move() places the frame's corner while geometry() leaves the frame out, so the checks below
    // compare two geometry() readings, not 100 and 150.
    window->move(100, 150);
    ASSERT_TRUE(waitUntil([&] { return resizeDone(tabs); }));

    // The expected titles come from the string table, so the checks do not depend on the language
    // in use.
    const auto general =
        QString::fromStdString(Localization::localizedString("settings.tab.general"));
    const auto protocol =
        QString::fromStdString(Localization::localizedString("settings.tab.protocol"));
    EXPECT_EQ(tabs.label(PreferencesViewController::General), general);
    EXPECT_EQ(tabs.label(PreferencesViewController::Protocol), protocol);
    tabs.selectTab(PreferencesViewController::General);
    ASSERT_TRUE(waitUntil([&] { return resizeDone(tabs); }));
    const QRect tall = window->geometry();

    // Clicks the real button instead of calling selectTab, so its connection to the tabs is tested
    // too.
    window->findChild<QToolButton*>("protocolTabButton")->click();
    // The selection, title and recorded size must be right straight after the click, while the
    // frame is still moving.
    EXPECT_EQ(tabs.selectedTab(), PreferencesViewController::Protocol);
    EXPECT_EQ(window->windowTitle(), protocol);
    EXPECT_EQ(tabs.recordedSize(PreferencesViewController::Protocol), QSize(520, 260));
    // Must come before the wait, which ends only once this pointer is null again.
    ASSERT_NE(tabs.resizeAnimation(), nullptr); // animated
    ASSERT_TRUE(waitUntil([&] { return resizeDone(tabs); }));
    const QRect shortFrame = window->geometry();
    EXPECT_EQ(shortFrame.top(), tall.top());
    EXPECT_EQ(shortFrame.left(), tall.left());
    // Taking the difference cancels the height of the tabs, which both readings include.
    EXPECT_EQ(tall.height() - shortFrame.height(), 200);

    tabs.selectTab(PreferencesViewController::General); // back: grows downwards
    ASSERT_TRUE(waitUntil([&] { return resizeDone(tabs); }));
    EXPECT_EQ(window->geometry(), tall);
    EXPECT_EQ(window->windowTitle(), general);
    closeWindow(window);
}

TEST_F(PreferencesWindowTest, AScreenTallerThanTheRoomScrollsUnderTheTabs) {
    QPointer<PreferencesWindowController> window = PreferencesWindowController::showPreferences();
    auto& tabs = *window->tabs();
    auto* tall = new SizedScreen({520, 2000});
    tall->setMinimumHeight(2000); // its controls cannot come closer
    tabs.setScreen(PreferencesViewController::General, tall);
    tabs.selectTab(PreferencesViewController::General);
    ASSERT_TRUE(waitUntil([&] { return resizeDone(tabs); }));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // frameGeometry() counts the title bar and borders, so these must fit on the screen as well.
    EXPECT_TRUE(area.contains(window->frameGeometry()));
    auto* tabButton = window->findChild<QToolButton*>("generalTabButton");
    EXPECT_TRUE(area.contains(QRect(tabButton->mapToGlobal(QPoint()), tabButton->size())));
    // A scroll area holds its widget inside a viewport, so the area is the page's grandparent.
    auto* scroller = qobject_cast<QScrollArea*>(
        tabs.screen(PreferencesViewController::General)->parentWidget()->parentWidget());
    ASSERT_NE(scroller, nullptr);
    EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);
    // Zero here means the vertical bar has not taken width that the page needs.
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
    closeWindow(window);
}

// Made as small as it goes, the window is still as wide as each page with the scroll bar beside
// it: the page scrolls down, never cut at its side.
TEST_F(PreferencesWindowTest, TheNarrowestWindowShowsEachPageWholeBesideItsScrollBar) {
    QPointer<PreferencesWindowController> window = PreferencesWindowController::showPreferences();
    auto& tabs = *window->tabs();
    for (const auto tab :
         {PreferencesViewController::General, PreferencesViewController::Protocol}) {
        tabs.selectTab(tab);
        ASSERT_TRUE(waitUntil([&] { return resizeDone(tabs); }));
        // Asks for less than the window allows, so that it stops at its minimum size.
        window->resize(1, 1);
        ASSERT_TRUE(waitUntil([&] { return window->size() == window->minimumSizeHint(); }));
        QWidget* page = tabs.screen(tab);
        auto* scroller = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
        ASSERT_NE(scroller, nullptr);
        EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0) << tab; // short: it scrolls
        EXPECT_GE(page->width(), page->minimumSizeHint().width()) << tab;
        for (const auto& problem : testsupport::layoutProblems(*window))
            ADD_FAILURE() << tab << ": " << problem;
    }
    closeWindow(window);
}

TEST_F(PreferencesWindowTest, SelectingBeforeTheWindowShowsChangesNoFrame) {
    // Lives on the stack and is never shown, so its destructor ends it and closeWindow is not
    // needed.
    PreferencesWindowController window;
    const QRect before = window.geometry();
    window.tabs()->selectTab(PreferencesViewController::Protocol);
    EXPECT_EQ(window.geometry(), before);
    // No animation may be waiting either, as it would change the frame later.
    EXPECT_EQ(window.tabs()->resizeAnimation(), nullptr);
}

TEST_F(PreferencesWindowTest, Screenshots) {
    for (auto [appearance, name] :
         {std::pair{AppPreferences::AppearanceOption::Light, "settings-light"},
          std::pair{AppPreferences::AppearanceOption::Dark, "settings-dark"}}) {
        // Set before the window opens, and each window is closed after its picture, so each one is
        // built in its own appearance.
        setAppearance(appearance);
        QPointer<PreferencesWindowController> window =
            PreferencesWindowController::showPreferences();
        ASSERT_TRUE(waitUntil([&] { return resizeDone(*window->tabs()); }));
        saveWindowScreenshot(*window, name);
        closeWindow(window);
    }
}

// The window fits its General tab as the tab is when it opens: with the kill switch's lasting
// line (the helper did not answer, so the switch's state is unknown) as without it. At scale 1,
// where the screen has room for it, the page shows whole, with no scroll bar, down to "Reset All
// Settings…".
TEST_F(PreferencesWindowTest, OpenedWithTheKillSwitchsLastingLineTheGeneralTabShowsWhole) {
    struct Row {
        const char* name;
        bool stateUnknown;
    };
    // The order matters: the first row records the size that the second must match, and the report
    // made for the second stays in force until the loop ends.
    const Row rows[] = {{"settings-window-general", false},
                        {"settings-window-kill-switch-line", true}};
    std::optional<QSize> without;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.stateUnknown)
            KillSwitch::report({KillSwitchFailure::Operation::disable, std::nullopt});
        QPointer<PreferencesWindowController> window =
            PreferencesWindowController::showPreferences();
        auto& tabs = *window->tabs();
        ASSERT_TRUE(waitUntil([&] { return resizeDone(tabs); }));
        QWidget* page = tabs.screen(PreferencesViewController::General);
        auto* line = page->findChild<QLabel*>(QStringLiteral("helperStatusLabel"));
        auto* reset = page->findChild<QAbstractButton*>(QStringLiteral("clearPreferencesButton"));
        ASSERT_TRUE(line && reset);
        // The label exists in both rows; only its visibility differs.
        EXPECT_EQ(line->isVisible(), row.stateUnknown);
        auto* scroller = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
        ASSERT_NE(scroller, nullptr);
        if (window->devicePixelRatioF() == 1) {
            expectNoScrollBar(*scroller->verticalScrollBar(), row.name);
            // The viewport and the button are both mapped to window coordinates, since they have
            // different parents and could not be compared otherwise.
            const QRect inView(scroller->viewport()->mapTo(window, QPoint()),
                               scroller->viewport()->size());
            EXPECT_TRUE(inView.contains(QRect(reset->mapTo(window, QPoint()), reset->size())))
                << "the last button is cut";
        }
        if (without)
            EXPECT_EQ(window->size(), *without);
        else
            without = window->size();
        saveWindowScreenshot(*window, row.name);
        closeWindow(window);
    }
    // Clears the report so that later tests in this process do not open with the line showing.
    KillSwitch::resetForTesting();
}

// The About window stands alone as the settings window does, and fits the screen as it does: at
// scale 2 a 720-pixel screen leaves 360 points for it.
TEST_F(PreferencesWindowTest, TheAboutWindowFitsTheScreenAsTheSettingsWindowDoes) {
    // With no parent given, the window has to find its place on the screen by itself.
    QPointer<QWidget> about = ApplicationMenu::showAbout(nullptr);
    ASSERT_TRUE(waitUntil([&] { return about && about->isVisible(); }));
    saveWindowScreenshot(*about, "about-window-alone");
    EXPECT_TRUE(
        QGuiApplication::primaryScreen()->availableGeometry().contains(about->frameGeometry()));
    about->close();
    // Delivers the deferred deletion as closeWindow does; that helper takes only the settings
    // window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
}

} // namespace
