/*
 * Drives the real connection detail panel with clicks on its info button and checks where it ends
 * up, what is visible and whether its rows are drawn. A fake control stands in for the connection,
 * and the panel lives in a plain 800 by 530 widget. A click may leave work on the fixture's main
 * executor, so each test runs that executor until idle and only then waits for Qt's animations;
 * geometry read earlier could be that of a panel still moving.
 */
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/screens/ConnectionDetailController.h"
#include "app/ui/main/screens/PresentationAnimators.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/connection/ConnectionTestSupport.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/support/ScreenTest.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace std::chrono_literals;

// The using-declarations make these names public here, so a fixture that derives from
// ConnectionTest, not ScreenTest, can call them.
struct DetailScreens : testsupport::ScreenTest {
    using ScreenTest::processEventsFor;
    using ScreenTest::saveScreenshot;
    using ScreenTest::SetUpTestSuite;
    using ScreenTest::waitForAnimations;
    using ScreenTest::waitUntil;
};

// The detail panel alone, at the bottom of a stand-in dashboard, against devservice's account
// server (its port-forwarding request).
class ConnectionDetailScreenTest : public connectiontest::ConnectionTest {
protected:
    // GoogleTest calls this once before the suite's first test; the fixture does not inherit
    // ScreenTest's version, so it is forwarded.
    static void SetUpTestSuite() { DetailScreens::SetUpTestSuite(); }

    void SetUp() override {
        ConnectionTest::SetUp();
        useBundle(info(), {std::filesystem::path(VELMORA_SOURCE_DIR) / "resources"});
        appearance = QtAppearanceProvider::installForApplication();
        // Set before a test builds its panel; the first test expects this value to read "IKEv2" in
        // protocolLabel.
        facade->info.dialedProtocol = "IKEV";
    }
    // Runs after a failed assertion too, so the language chosen by the first test does not reach
    // the next one.
    void TearDown() override {
        platform::UserDefaults::standard().removeObjectForKey("AppleLanguages");
        ConnectionTest::TearDown();
        appearance.reset();
    }
    // The option is stored before the refresh, so that the provider refreshes with the new value
    // in place.
    void setAppearance(AppPreferences::AppearanceOption option) {
        AppPreferences().setAppearance(option);
        appearance->refresh();
    }

    std::shared_ptr<QtAppearanceProvider> appearance;
    std::shared_ptr<FakeZephControl> facade = std::make_shared<FakeZephControl>();
};

TEST_F(ConnectionDetailScreenTest, TheCardSlidesUpOverTheDashboardWithEveryRowReadable) {
    for (const char* language : {"en", "de", "fr"}) {
        // Set before the panel is built, so that each of the six rounds makes its labels under its
        // own language.
        platform::UserDefaults::standard().set("AppleLanguages",
                                               platform::DefaultsArray{std::string(language)});
        for (auto [option, suffix] : {std::pair{AppPreferences::AppearanceOption::Light, "light"},
                                      std::pair{AppPreferences::AppearanceOption::Dark, "dark"}}) {
            SCOPED_TRACE(std::string(language) + "-" + suffix);
            setAppearance(option);
            QWidget dashboard;
            dashboard.resize(800, 530);
            dashboard.setAutoFillBackground(true);
            ThemeColors::setWidgetColor(dashboard, QPalette::Window,
                                        ThemeColors::color(themeColorName::Surface));
            // A child of the dashboard, which deletes it at the end of the round.
            auto* panel = new ConnectionDetailController(facade, &dashboard);
            // The top is 530 - 150 = 380, so the bottom edge is 380 + 150 - 1 = 529, the same as
            // dashboard.rect().bottom().
            panel->setGeometry(40, 530 - 150, 720, 150);
            dashboard.show();
            executor->runUntilIdle();
            DetailScreens::processEventsFor(50ms);
            EXPECT_FALSE(panel->card()->isVisible());

            panel->findChild<QPushButton*>(QStringLiteral("infoButton"))->click();
            executor->runUntilIdle();
            // The slide and the rows' fade, however slowly this machine plays them.
            ASSERT_TRUE(DetailScreens::waitForAnimations(dashboard));
            // The panel grew upwards over the dashboard; its bottom edge stayed.
            EXPECT_EQ(panel->geometry().bottom(), dashboard.rect().bottom());
            EXPECT_EQ(panel->cardOffset(), panel->card()->height());
            // The open card must add more than 150 pixels to the 150 of the closed panel, yet
            // leave its top inside the dashboard.
            EXPECT_GT(panel->height(), 150 + 150);
            EXPECT_GE(panel->y(), 0);
            ASSERT_TRUE(panel->card()->isVisible());
            for (QLabel* label : panel->card()->findChildren<QLabel*>()) {
                if (!label->isVisible())
                    continue;
                SCOPED_TRACE(label->text().toStdString());
                // Mapped to the panel because a label's own position is relative to its direct
                // parent.
                const QRect area(label->mapTo(panel, QPoint(0, 0)), label->size());
                EXPECT_GE(label->height(), label->fontMetrics().height());
                // A short text needs its full width, a long one at least 180: a hint of 90 asks
                // for 90, a hint of 240 for 180.
                EXPECT_GE(label->width(), std::min(label->sizeHint().width(), 180));
                EXPECT_TRUE(QRect(QPoint(0, 0), panel->size()).contains(area));
            }
            EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("protocolLabel"))->text(), "IKEv2");
            DetailScreens::saveScreenshot(dashboard, std::string("connection-detail-card-") +
                                                         language + "-" + suffix);

            panel->findChild<QPushButton*>(QStringLiteral("infoButton"))->click();
            executor->runUntilIdle();
            ASSERT_TRUE(DetailScreens::waitForAnimations(dashboard));
            EXPECT_EQ(panel->height(), 150);
            EXPECT_EQ(panel->geometry().bottom(), dashboard.rect().bottom());
            EXPECT_FALSE(panel->card()->isVisible());
        }
    }
}

// Opened while the panel still slides in (a quick user, or a journey's driver), the card ends
// out above the base at the dashboard's bottom, its rows drawn.
TEST_F(ConnectionDetailScreenTest, TheCardOpenedWhileThePanelSlidesInEndsOutAndDrawn) {
    setAppearance(AppPreferences::AppearanceOption::Light);
    QWidget dashboard;
    dashboard.resize(800, 530);
    dashboard.setAutoFillBackground(true);
    ThemeColors::setWidgetColor(dashboard, QPalette::Window,
                                ThemeColors::color(themeColorName::Surface));
    dashboard.show();
    // Made without a parent, unlike in the other tests: the animator brings it into the dashboard,
    // and mapTo below needs the dashboard as an ancestor.
    auto* panel = new ConnectionDetailController(facade);
    panel->resize(720, 150);
    ConnectionDetailAnimator::present(dashboard, *panel);
    executor->runUntilIdle();
    // Gives the slide time to get under way. Waiting for the animations here would let it finish,
    // and the click would no longer interrupt it.
    DetailScreens::processEventsFor(100ms);
    auto* arrow = panel->findChild<QPushButton*>(QStringLiteral("infoButton"));
    QTest::mouseClick(arrow, Qt::LeftButton);
    executor->runUntilIdle();
    ASSERT_TRUE(DetailScreens::waitForAnimations(dashboard));
    DetailScreens::processEventsFor(50ms);

    EXPECT_EQ(panel->geometry().bottom(), dashboard.rect().bottom());
    EXPECT_EQ(panel->height(), 150 + panel->cardOffset());
    EXPECT_EQ(panel->cardOffset(), panel->card()->height());
    auto* title = panel->findChild<QLabel*>(QStringLiteral("connectionDetailsTitleLabel"));
    const QImage picture = dashboard.grab().toImage();
    const QImage titleArea =
        picture.copy(QRect(title->mapTo(&dashboard, QPoint(0, 0)), title->size()));
    // A blank background gives one colour. Drawn text adds its own and the shades of its smoothed
    // edges, hence more than two.
    std::set<QRgb> colours;
    for (int y = 0; y < titleArea.height(); ++y)
        for (int x = 0; x < titleArea.width(); ++x)
            colours.insert(titleArea.pixel(x, y));
    EXPECT_GT(colours.size(), 2u) << "the title is drawn";
    DetailScreens::saveScreenshot(dashboard, "connection-detail-card-opened-while-sliding-in");
}

// Closed again before its rows start to fade in, the card fades nothing while it closes; opened
// again and settled, its rows are drawn whole.
TEST_F(ConnectionDetailScreenTest, TheCardClosedBeforeItsRowsFadeInFadesNothing) {
    QWidget dashboard;
    dashboard.resize(800, 530);
    auto* panel = new ConnectionDetailController(facade, &dashboard);
    panel->setGeometry(40, 530 - 150, 720, 150);
    dashboard.show();
    executor->runUntilIdle();
    auto* arrow = panel->findChild<QPushButton*>(QStringLiteral("infoButton"));
    // The cast is unchecked and relies on the card carrying an opacity effect; a different effect
    // on the card needs a change here.
    auto* rows = static_cast<QGraphicsOpacityEffect*>(panel->card()->graphicsEffect());
    QTest::mouseClick(arrow, Qt::LeftButton);
    executor->runUntilIdle();
    int fadeSteps = 0;
    // Connected after the first click, so an opacity set while that click was handled is not
    // counted. From here on, any change of opacity counts as a fade step.
    QObject::connect(rows, &QGraphicsOpacityEffect::opacityChanged, &dashboard,
                     [&] { ++fadeSteps; });
    // The test gives the event loop no time between the two clicks, so this one comes before the
    // rows' fade.
    QTest::mouseClick(arrow, Qt::LeftButton);
    executor->runUntilIdle();
    ASSERT_TRUE(DetailScreens::waitForAnimations(dashboard));
    // Extra time after the last animation, so that a fade started late would still be counted.
    DetailScreens::processEventsFor(200ms);
    EXPECT_FALSE(panel->card()->isVisible());
    EXPECT_EQ(fadeSteps, 0);

    QTest::mouseClick(arrow, Qt::LeftButton);
    executor->runUntilIdle();
    ASSERT_TRUE(DetailScreens::waitForAnimations(dashboard));
    EXPECT_TRUE(panel->card()->isVisible());
    // Exactly 1.0 shows that the cancelled opening left no partial opacity behind.
    EXPECT_EQ(rows->opacity(), 1.0);
}

} // namespace
