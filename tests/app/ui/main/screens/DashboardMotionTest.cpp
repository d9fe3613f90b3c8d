/*
 * Checks the dashboard's motion: the spring's curve, the location card's cross-fade and the thanks
 * that follow a rating. The screens start their own animations when a state is applied, a notice
 * is posted or the card is shown; the tests then fetch the held animation and move it with
 * setCurrentTime, so each sample is taken at a known point and not at the mercy of the clock.
 * Opacity and scale are read from the graphics effects on the widgets. The main queue, the
 * tracking instance and the connection preferences are shared, so teardown resets them.
 */
#include "app/core/AppPreferences.h"
#include "app/core/EventTracking.h"
#include "app/core/MainQueue.h"
#include "app/core/screens/Spring.h"
#include "app/core/screens/TransformEffect.h"
#include "app/ui/main/FeedbackContainerModel.h"
#include "app/ui/main/screens/ConnectionLocationController.h"
#include "app/ui/main/screens/DashboardFeedbackController.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/app/core/RecordingClients.h"
#include "tests/support/ScreenTest.h"

#include <QAbstractAnimation>
#include <QGraphicsOpacityEffect>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using State = ZephConnectionState;

class DashboardMotionTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        MainQueue::install(mainQueue);
        EventTracking::setMainInstance(tracking);
    }
    void TearDown() override {
        // The preferences are read through fresh objects, so an id left here would still be seen
        // by the next test.
        AppPreferences().setOnGoingConnectionId(std::nullopt);
        AppPreferences().setLastFeedbackConnectionId(std::nullopt);
        EventTracking::setMainInstance(nullptr);
        MainQueue::install(nullptr);
    }
    // A missing child records a failure and returns null; the callers dereference the result at
    // once.
    template <class T> static T* child(QWidget& screen, const char* name) {
        auto* found = screen.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // A widget with no opacity effect is drawn in full, so it counts as 1. The same holds for the
    // scale below.
    static qreal opacityOf(QWidget& widget) {
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
        return effect ? effect->opacity() : 1;
    }
    static qreal scaleOf(QWidget& widget) {
        const auto* effect = qobject_cast<TransformEffect*>(widget.graphicsEffect());
        return effect ? effect->scale() : 1;
    }

    std::shared_ptr<platform::QtMainExecutor> mainQueue =
        std::make_shared<platform::QtMainExecutor>();
    std::shared_ptr<nettest::RecordingTracking> tracking =
        std::make_shared<nettest::RecordingTracking>();
    std::shared_ptr<FakeZephControl> zeph = std::make_shared<FakeZephControl>();
};

TEST_F(DashboardMotionTest, TheSpringOvershootsThenSettlesAndItsCurvesEndWhereTheySay) {
    // The damping ratio is 10 / (2 × √100) = 0.5, so this spring swings past its target: from rest
    // it peaks near 1.16 after about 0.36 s, which the 0.01 s steps cannot miss.
    constexpr Spring spring{.mass = 1, .stiffness = 100, .damping = 10};
    double highest = 0;
    for (double time = 0; time < 1; time += 0.01)
        highest = std::max(highest, spring.valueAt(time));
    EXPECT_GT(highest, 1.1);
    const double settled = spring.settlingDuration();
    EXPECT_GT(settled, 1.0);
    EXPECT_LT(settled, 2.0);
    // Tested at the settling time and after it, since a spring that swings could leave the
    // tolerance again if the time were too short.
    for (double time : {settled, settled + 0.05, settled + 1})
        EXPECT_LE(std::abs(spring.valueAt(time) - 1), Spring::settlingTolerance) << time;

    const QEasingCurve settling = SpringCurves::settling<spring>();
    EXPECT_EQ(settling.valueForProgress(0), 0);
    EXPECT_EQ(settling.valueForProgress(1), 1);
    // The curve spans the settling time, between 1 and 2 s by the checks above, so a quarter is
    // 0.25 to 0.5 s. The spring is above 1 from about 0.24 to 0.60 s.
    EXPECT_GT(settling.valueForProgress(0.25), 1) << "past its rest early on";

    // A spring with hardly any stiffness barely moves in 0.3 s, and comes back.
    constexpr Spring slow{.mass = 1, .stiffness = 1, .damping = 10};
    const QEasingCurve there = SpringCurves::autoreversed<slow, 300>();
    EXPECT_EQ(there.valueForProgress(0), 0);
    // Half progress is the turning point: the 300 ms way out is done and the way back begins. The
    // damping ratio is 10 / 2 = 5, so the value there is only about 0.02.
    EXPECT_DOUBLE_EQ(there.valueForProgress(0.5), slow.valueAt(0.3));
    EXPECT_GT(there.valueForProgress(0.5), 0);
    EXPECT_LT(there.valueForProgress(0.5), 0.1);
    EXPECT_EQ(there.valueForProgress(1), 0);
}

TEST_F(DashboardMotionTest, TheLocationCardCrossFadesTheRecommendedMarkAndTheIpStack) {
    using C = ConnectionLocationController;
    AppPreferences().setOnGoingConnectionId("connection-1");
    ConnectionLocationController card(zeph, nullptr);
    card.resize(480, 76);
    QWidget& label = *child<QLabel>(card, "recommendedLabel");
    QWidget& stack = *child<QWidget>(card, "ipDurationStack");
    struct Values {
        qreal stackAlpha, labelAlpha, labelSpacing, stackSpacing;
    };
    // Reads the live effects and spacings on each call, so it can be repeated after every move of
    // the animation.
    const auto sample = [&] {
        return Values{opacityOf(stack), opacityOf(label), card.labelRecommendedHorizontalSpacing(),
                      card.stackViewIpDurationHorizontalSpacing()};
    };
    const auto expectValues = [](const Values& values, const Values& expected) {
        EXPECT_EQ(values.stackAlpha, expected.stackAlpha);
        EXPECT_EQ(values.labelAlpha, expected.labelAlpha);
        EXPECT_EQ(values.labelSpacing, expected.labelSpacing);
        EXPECT_EQ(values.stackSpacing, expected.stackSpacing);
    };
    const int duration = static_cast<int>(C::animationDuration.count());
    // Made out of sight, the card took the disconnected look at once.
    expectValues(sample(), {C::alphaHidden, C::alphaShown, C::spacingShown, C::spacingHidden});
    EXPECT_TRUE(stack.isHidden());
    // Each time it appears it runs its look's animation, though the look stays.
    card.show();
    {
        QAbstractAnimation* appearing = heldAnimation(card);
        ASSERT_NE(appearing, nullptr);
        // Only the spacings run here. They start from the opposite look and return, while both
        // alphas already have their final values.
        expectValues(sample(), {C::alphaHidden, C::alphaShown, C::spacingHidden, C::spacingShown});
        appearing->setCurrentTime(duration);
        expectValues(sample(), {C::alphaHidden, C::alphaShown, C::spacingShown, C::spacingHidden});
    }

    struct Case {
        State state;
        std::string name;
        Values start; // after the values set at once
        Values end;
    };
    // The cases run in this order on one card. Connected and disconnected start exactly where the
    // case before ended. Connecting first sets three values at once: the stack is hidden, and the
    // mark is shown at its shown spacing. Only the mark then moves and fades, as the stack's
    // spacing already has its end value.
    const std::vector<Case> cases = {
        {State::Connected,
         "connected",
         {C::alphaHidden, C::alphaShown, C::spacingShown, C::spacingHidden},
         {C::alphaShown, C::alphaHidden, C::spacingHidden, C::spacingShown}},
        {State::Connecting,
         "connecting",
         {C::alphaHidden, C::alphaShown, C::spacingShown, C::spacingShown},
         {C::alphaHidden, C::alphaHidden, C::spacingHidden, C::spacingShown}},
        {State::Disconnected,
         "disconnected",
         {C::alphaHidden, C::alphaHidden, C::spacingHidden, C::spacingShown},
         {C::alphaHidden, C::alphaShown, C::spacingShown, C::spacingHidden}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card.model().applyState(c.state);
        expectValues(sample(), c.start);
        QAbstractAnimation* animation = heldAnimation(card);
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->duration(), duration);
        // Answers the card's location request while the animation is held at its start. The
        // address reaches the model later, so the wait keeps the frame and screenshot below from
        // being taken without it.
        if (c.state == State::Connected) {
            ASSERT_EQ(zeph->locationRequests.size(), 1u);
            ConnectedInfo info;
            info.isoCode = "NL";
            info.locationName = "Netherlands";
            info.ip = "203.0.113.7";
            zeph->locationRequests[0](info);
            ASSERT_TRUE(waitUntil([&] { return card.model().ip.get().has_value(); }));
        }
        animation->setCurrentTime(duration / 2);
        // Each changing value is between its ends, more than half way (ease-out).
        const Values middle = sample();
        // Pointers to members let the same check run on each of the four values.
        for (auto field : {&Values::stackAlpha, &Values::labelAlpha, &Values::labelSpacing,
                           &Values::stackSpacing}) {
            const qreal from = c.start.*field;
            const qreal to = c.end.*field;
            // A value that does not change must stay put; the strict bounds below could never hold
            // for a distance of zero.
            if (from == to) {
                EXPECT_EQ(middle.*field, to);
                continue;
            }
            // Distances are absolute, so rising and falling values pass the same test: one going
            // from 0 to 1, or from 1 to 0, must have covered more than 0.5 and less than 1.
            EXPECT_GT(std::abs(middle.*field - from), std::abs(to - from) / 2);
            EXPECT_LT(std::abs(middle.*field - from), std::abs(to - from));
        }
        if (c.state == State::Connected) {
            EXPECT_TRUE(label.isVisible() && stack.isVisible()) << "both show while they fade";
            saveAnimationFrame(card, "location-card-connected-midway");
        }
        animation->setCurrentTime(duration);
        expectValues(sample(), c.end);
        // At the end a fully faded widget must be hidden as well as transparent.
        EXPECT_EQ(label.isVisible(), c.end.labelAlpha > 0);
        EXPECT_EQ(stack.isVisible(), c.end.stackAlpha > 0);
        if (c.state == State::Connected)
            saveScreenshot(card, "location-card-connected");
    }

    // Out of sight, a change takes its end values at once; shown again (the dashboard chosen
    // again) the card runs the connected look's animation.
    card.hide();
    // Keeps the fake service's status in step with the state given to the model, so both say
    // connected when the card is shown again.
    zeph->status = zephsdk::ZephVPNState::connected;
    card.model().applyState(State::Connected);
    expectValues(sample(), cases[0].end);
    card.show();
    QAbstractAnimation* appearing = heldAnimation(card);
    ASSERT_NE(appearing, nullptr);
    // The stack starts from hidden at its far place; the mark stays gone.
    expectValues(sample(), {C::alphaHidden, C::alphaHidden, C::spacingHidden, C::spacingHidden});
    appearing->setCurrentTime(duration);
    expectValues(sample(), cases[0].end);
}

TEST_F(DashboardMotionTest, ARatingFadesTheQuestionOutWhileTheThanksSpringUp) {
    AppPreferences().setOnGoingConnectionId("connection-1");
    DashboardFeedbackController view(zeph);
    view.resize(view.sizeHint());
    view.show();
    QWidget& question = *child<QWidget>(view, "feedbackQuestionView");
    QWidget& thanks = *child<QLabel>(view, "feedbackGreetingsLabel");
    ASSERT_TRUE(question.isVisible());
    ASSERT_TRUE(thanks.isHidden());

    // Posting the notice stands in for pressing a rating button. The checks that follow directly
    // show that the change starts before post returns.
    platform::NotificationCenter::defaultCenter().post(
        FeedbackContainerModel::ratingsGivenNotification, std::any());
    EXPECT_TRUE(thanks.isVisible());
    // The thanks are visible but scaled to nothing, so the spring has its whole way to go.
    EXPECT_EQ(scaleOf(thanks), 0);
    QAbstractAnimation* group = heldAnimation(view);
    ASSERT_NE(group, nullptr);
    const int fade = static_cast<int>(DashboardFeedbackController::questionFadeDuration.count());
    const int spring = static_cast<int>(
        SpringCurves::settlingTime<DashboardFeedbackController::greetingsSpring>().count());
    EXPECT_EQ(group->duration(), spring) << "one group: the fade and the spring's settling time";
    // Halfway through the fade the question is about half transparent, while the spring, which
    // started with it, already has the thanks past 0.3.
    group->setCurrentTime(fade / 2);
    EXPECT_GT(opacityOf(question), 0.4);
    EXPECT_LT(opacityOf(question), 0.6);
    EXPECT_GT(scaleOf(thanks), 0.3);
    EXPECT_TRUE(question.isVisible());
    saveAnimationFrame(view, "dashboard-feedback-thanks-midway");

    // The fade is the shorter part of the group, so the question is hidden while the thanks are
    // still moving.
    group->setCurrentTime(fade);
    EXPECT_TRUE(question.isHidden()) << "faded out";
    EXPECT_NE(scaleOf(thanks), 1) << "the spring runs on for its settling time";
    group->setCurrentTime(spring);
    // Compared exactly: the curve ends at 1 itself, not merely within the settling tolerance.
    EXPECT_EQ(scaleOf(thanks), 1);
    // The effect may be removed only after the group has reached its end, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return thanks.graphicsEffect() == nullptr; }))
        << "drawn directly once at rest";
    saveScreenshot(view, "dashboard-feedback-thanks");

    // The rating's notice after a thumbs-up does not start them again.
    platform::NotificationCenter::defaultCenter().post(
        FeedbackContainerModel::ratingsGivenNotification, std::any());
    // A restart would have put a new effect on the label at scale 0, as the first notice did, so
    // having none shows that nothing ran.
    EXPECT_EQ(thanks.graphicsEffect(), nullptr);
}

} // namespace
