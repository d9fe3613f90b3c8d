/*
 * Puts real widgets in a window, sends them key events and checks both what they do and whether
 * their focus can be seen. Focus is judged by pixels: a widget is grabbed without focus, grabbed
 * again with it, and the two images must differ. What a key does is read from the tab model, from
 * the connects recorded by the fake control, or from the rating view coming and going. The fixture
 * installs shared objects for the whole process before each test and takes them out afterwards, so
 * each test builds its widgets between the two.
 */
#include "app/core/EventTracking.h"
#include "app/core/Localization.h"
#include "app/core/LocationServer.h"
#include "app/core/MainQueue.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/ThemeColors.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/MainWindowValueTransformers.h"
#include "app/ui/main/TabsModel.h"
#include "app/ui/main/screens/ConnectButtonController.h"
#include "app/ui/main/screens/DashboardFeedbackController.h"
#include "app/ui/main/screens/FeedbackContainerController.h"
#include "app/ui/main/screens/LeftPanelViewController.h"
#include "app/ui/main/screens/LottieView.h"
#include "app/ui/main/screens/ReferAFriendMessageController.h"
#include "app/ui/main/screens/TabButton.h"
#include "app/ui/main/screens/TabsViewController.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/app/core/RecordingClients.h"
#include "tests/support/ScreenTest.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// What a user who works with the keyboard meets: focus that shows, and controls that answer
// Tab, the arrows, Return and Space.
class KeyboardScreenTest : public testsupport::ScreenTest {
protected:
    // The shared main queue, tracking and alert presenter are in place before a test builds its
    // first widget, since widgets may use them from construction on.
    void SetUp() override {
        ScreenTest::SetUp();
        MainQueue::install(mainQueue);
        MainWindowValueTransformers::registerAll(ValueTransformerRegistry::shared());
        EventTracking::setMainInstance(tracking);
        presenter = RecordingAlertPresenter::installForTesting();
    }
    // Clears the recents, which live in the preferences and would otherwise carry over into the
    // next test, then uninstalls the shared objects in the reverse of the order in which SetUp
    // installed them.
    void TearDown() override {
        PreservedPreferences().setRecents({});
        AlertPresenter::install(nullptr);
        EventTracking::setMainInstance(nullptr);
        MainQueue::install(nullptr);
    }

    std::shared_ptr<platform::QtMainExecutor> mainQueue =
        std::make_shared<platform::QtMainExecutor>();
    std::shared_ptr<nettest::RecordingTracking> tracking =
        std::make_shared<nettest::RecordingTracking>();
    std::shared_ptr<RecordingAlertPresenter> presenter;
    // GoogleTest makes a new fixture object for each test, so connects holds only what the running
    // test caused.
    std::shared_ptr<FakeZephControl> zeph = std::make_shared<FakeZephControl>();
};

TEST_F(KeyboardScreenTest, AFocusedButtonShowsARingInBothThemes) {
    for (const auto appearance :
         {AppPreferences::AppearanceOption::Light, AppPreferences::AppearanceOption::Dark}) {
        // Set before the window is built, so every ThemeColors lookup below runs under the theme
        // being tested.
        setAppearance(appearance);
        // The window is a local of the loop and owns its child widgets, so each theme starts with
        // new ones.
        QWidget window;
        auto* filled = new MoButton(&window);
        filled->setTitle(QString::fromStdString(Localization::localizedString("login.button")));
        filled->setCornerRadius(8);
        filled->setFillColor(ThemeColors::primaryButtonFill()); // as the sign-in button
        auto* link = new MoButton(&window);
        link->setTitle(
            QString::fromStdString(Localization::localizedString("login.forgot-password")));
        link->setFlat(true);
        auto* connect = new ConnectButtonController(zeph, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(filled);
        layout->addWidget(link);
        layout->addWidget(connect);
        window.show();
        window.activateWindow(); // focus events reach an active window only
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
        auto* circle = connect->findChild<QPushButton*>(QStringLiteral("connectButton"));
        ASSERT_NE(circle, nullptr);
        // The circle's animation lies over its button on the page's colour, as on the dashboard.
        connect->animationView()->setBackdrop(ThemeColors::color(themeColorName::Surface));
        // What the user sees of each button, with whatever lies over it.
        const auto seen = [](QPushButton* button) {
            // Grabbing a widget renders its children but not its siblings, so the parent is
            // grabbed to include an animation lying over the button. For the two plain buttons
            // that parent is the whole window.
            return button->parentWidget()->grab().toImage();
        };
        // Focus given without the keyboard (the window's first focus) shows no ring there.
        const QImage unringed = seen(circle);
        circle->setFocus(Qt::ActiveWindowFocusReason);
        ASSERT_TRUE(waitUntil([&] { return circle->hasFocus(); }));
        EXPECT_EQ(seen(circle), unringed);
        // Leaves nothing focused, so the first picture taken in the loop below has no ring in it.
        circle->clearFocus();
        // The circle has to come last: it keeps the focus when the loop ends, and the picture
        // examined afterwards needs its ring.
        for (QPushButton* button : std::initializer_list<QPushButton*>{filled, link, circle}) {
            const QImage unfocused = seen(button);
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }));
            EXPECT_NE(seen(button), unfocused) << button->accessibleName().toStdString()
                                               << button->text().toStdString() << " shows no focus";
        }
        // The circle's ring is round and whole: drawn at the top, bottom and sides of the
        // circle, and nothing in the square's corners outside it.
        const QImage ringed = seen(circle);
        // A grab is measured in device pixels while widget positions are in logical ones. At a
        // ratio of 2 the point (40, 3) is pixel (80, 6), so positions are multiplied by this
        // before a pixel is read.
        const qreal scale = ringed.devicePixelRatio();
        const QColor accent = ThemeColors::color(themeColorName::Secondary);
        // Looks for the accent colour in the 7 by 7 device pixels around a point, which allows for
        // a ring drawn slightly further in or out. A pixel matches when its red, green and blue
        // differences add up to less than 24, so smoothed edges still count: 10 + 8 + 5 = 23
        // matches, 8 + 8 + 8 = 24 does not.
        const auto accentNear = [&](QPoint centre) {
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    if (const QColor c = ringed.pixelColor((centre * scale) + QPoint(dx, dy));
                        std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                            std::abs(c.blue() - accent.blue()) <
                        24)
                        return true;
            return false;
        };
        // The button's rectangle in its parent's coordinates, because the picture is of the
        // parent.
        const QRect square(circle->mapTo(circle->parentWidget(), QPoint()), circle->size());
        // Each point lies 3 inside the middle of one side, so at a ratio of 1 the search block
        // just reaches the edge. For a button 100 wide at 0, right() is 99, the point is at 96 and
        // columns 93 to 99 are searched.
        for (const QPoint edge : {QPoint(square.center().x(), square.top() + 3),
                                  QPoint(square.center().x(), square.bottom() - 3),
                                  QPoint(square.left() + 3, square.center().y()),
                                  QPoint(square.right() - 3, square.center().y())})
            EXPECT_TRUE(accentNear(edge)) << edge.x() << "," << edge.y();
        for (const QPoint corner :
             {square.topLeft(), square.topRight(), square.bottomLeft(), square.bottomRight()}) {
            // Steps 6 inwards from a corner on both axes. In a 100 by 100 square at the origin the
            // points include (6, 6) and (93, 93), about 61 from the centre and so outside the
            // circle's radius of 50. This holds while the circle is more than about 41 across; in
            // a smaller one the points would fall inside it.
            const QPoint inside = corner + QPoint(corner.x() == square.left() ? 6 : -6,
                                                  corner.y() == square.top() ? 6 : -6);
            // Compared with the picture taken before any ring, so whatever the page shows there is
            // allowed as long as focus does not change it.
            EXPECT_EQ(ringed.pixelColor(inside * scale), unringed.pixelColor(inside * scale))
                << "a square behind the circle at " << inside.x() << "," << inside.y();
        }
        // A name for each theme keeps the second picture from replacing the first.
        saveScreenshot(window, appearance == AppPreferences::AppearanceOption::Dark
                                   ? "focus-ring-dark"
                                   : "focus-ring-light");
    }
}

TEST_F(KeyboardScreenTest, ReturnAndSpaceChooseTheFocusedTab) {
    // Locals are destroyed in reverse order, so the tabs go before the model they use, and the
    // model before this count.
    platform::Observable<std::int64_t> unseen{0};
    TabsModel model(unseen);
    TabsViewController tabs(model);
    tabs.resize(220, 570);
    tabs.show();
    ASSERT_TRUE(waitUntil([&] { return tabs.isVisible(); }));
    // Each key is paired with a different tab. From the second press on, a key that did nothing
    // would leave the previous tab selected and fail the check. Return and Enter are separate keys
    // in Qt, the second usually being the one on the number pad.
    const struct {
        AppMainTab tab;
        Qt::Key key;
    } presses[] = {{AppMainTab::Locations, Qt::Key_Return},
                   {AppMainTab::Support, Qt::Key_Enter},
                   {AppMainTab::Profile, Qt::Key_Space}};
    for (const auto& press : presses) {
        TabButton* button = tabs.tabButton(press.tab);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, press.key);
        // Read straight after the key press with no waiting, so the selection has to change while
        // the key event is handled.
        EXPECT_EQ(model.currentlySelectedTab.get(), press.tab);
    }
}

TEST_F(KeyboardScreenTest, TheKeyboardMovesThroughTheSidePanelAndChoosesWithReturnOrSpace) {
    using Type = ZephBPC::ServerType;
    // Stored before the panel is created, so the two recents are there whenever it reads them. The
    // search for Japan further down depends on the first.
    PreservedPreferences().setRecents(
        {std::make_shared<ZephBPC::Server>("jp", "Japan", Type::Country, "JP"),
         std::make_shared<ZephBPC::Server>("us-nyc", "New York", Type::City, "US")});
    QWidget window;
    // Gives Tab a known place to start from. Qt's default Tab order follows the order in which
    // widgets are created, so this button has to be made before the panel.
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* panel = new LeftPanelViewController(zeph, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(panel);
    window.resize(280, 570);
    window.show();
    QListView* table = panel->tableView();
    // The rows may arrive after the window is shown, so the test waits for more than the two
    // recents alone would give.
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() > 2; }));

    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(table->hasFocus()) << "Tab reaches the rows";
    // The first Tab stop is a location (shown with its ring), never a section's title.
    const auto isLocation = [&](const QModelIndex& index) {
        // Titles and locations share one model and are told apart by the selectable flag. An
        // invalid index, meaning that no row is current, fails as well.
        return index.isValid() && index.flags().testFlag(Qt::ItemIsSelectable);
    };
    EXPECT_TRUE(isLocation(table->currentIndex())) << table->currentIndex().row();
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_TRUE(isLocation(table->currentIndex())) << "no title above the first location";
    // One press for each row is enough to reach the last row from any start, so the walk crosses
    // the later section titles and also presses Down at the end of the list.
    for (int step = 0; step < table->model()->rowCount(); ++step) {
        QTest::keyClick(table, Qt::Key_Down);
        EXPECT_TRUE(isLocation(table->currentIndex())) << table->currentIndex().row();
    }
    // Stays -1 if no row matches, which the assertion after the loop catches. If several rows
    // mention Japan, the last one is kept.
    int recent = -1;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        if (table->model()
                ->index(row, 0)
                .data(Qt::AccessibleTextRole)
                .toString()
                .contains(QStringLiteral("Japan")))
            recent = row;
    ASSERT_GE(recent, 0);
    // NoUpdate moves the current row without selecting it, so this step cannot itself count as
    // choosing a location.
    table->selectionModel()->setCurrentIndex(table->model()->index(recent, 0),
                                             QItemSelectionModel::NoUpdate);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Up);
    // Covers every arrow key pressed so far, not just the last two, since connects has not been
    // cleared.
    EXPECT_TRUE(zeph->connects.empty()) << "moving between rows chooses nothing";
    EXPECT_EQ(table->currentIndex().row(), recent);
    saveScreenshot(*panel, "side-panel-keyboard-focus");

    QTest::keyClick(table, Qt::Key_Return);
    // Must stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(zeph->connects.size(), 1u);
    EXPECT_EQ(zeph->connects[0].server->name, "Japan");
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(zeph->connects.size(), 2u);
}

// The dashboard's feedback star and its invite line are Tab stops that show a ring, and Return or
// Space does what a click does: the star opens (and closes) the rating question, the line the
// refer-a-friend tab.
TEST_F(KeyboardScreenTest, TheFeedbackStarAndTheInviteLineAnswerTabReturnAndSpace) {
    platform::Observable<std::int64_t> unseen{0};
    TabsModel tabs(unseen);                  // takes the requests for a tab
    keepEnglish({QStringLiteral("before")}); // the test's own button
    for (const auto appearance :
         {AppPreferences::AppearanceOption::Light, AppPreferences::AppearanceOption::Dark}) {
        setAppearance(appearance);
        QWidget window;
        auto* before = new QPushButton(QStringLiteral("before"), &window);
        // Created after the plain button and before the feedback container, which gives the Tab
        // order checked below: button, line, star.
        auto* line = new ReferAFriendMessageController(&window);
        auto* feedback = new FeedbackContainerController(zeph, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(line);
        layout->addWidget(feedback);
        window.resize(420, 300);
        // Tab passes over hidden widgets, so the star has to be showing before the keyboard can
        // reach it.
        feedback->model().hidden = false; // an unrated connection is up
        window.show();
        window.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
        QWidget* star = feedback->feedbackButton();
        // Both reference pictures are taken before Tab moves to either widget.
        const QImage plainLine = line->grab().toImage();
        const QImage plainStar = star->grab().toImage();

        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(line->hasFocus()) << "Tab reaches the invite line";
        EXPECT_NE(line->grab().toImage(), plainLine) << "the line shows no focus";
        QTest::keyClick(line, Qt::Key_Tab);
        ASSERT_TRUE(star->hasFocus()) << "Tab reaches the star";
        EXPECT_NE(star->grab().toImage(), plainStar) << "the star shows no focus";
        saveScreenshot(window, appearance == AppPreferences::AppearanceOption::Dark
                                   ? "feedback-star-focus-dark"
                                   : "feedback-star-focus-light");

        // Every key switches the question to its other state: Return opens it, Space closes it,
        // Enter opens it again. Each step waits for its result, so the next key starts from a
        // known state.
        QTest::keyClick(star, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return feedback->ratingView() != nullptr; }));
        QTest::keyClick(star, Qt::Key_Space);
        EXPECT_TRUE(waitUntil([&] { return feedback->ratingView() == nullptr; }));
        QTest::keyClick(star, Qt::Key_Enter);
        EXPECT_TRUE(waitUntil([&] { return feedback->ratingView() != nullptr; }));

        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            // Goes back to the dashboard before each key. Without this, Space would find the tab
            // that Return had already selected and pass without doing anything.
            tabs.selectTab(AppMainTab::Dashboard);
            line->setFocus(Qt::TabFocusReason);
            QTest::keyClick(line, key);
            EXPECT_TRUE(waitUntil([&] {
                return tabs.currentlySelectedTab.get() == AppMainTab::ReferFriend;
            })) << key;
        }
    }
}

} // namespace
