/*
 * Checks an animation view from loading through playing to its end, using real time and an event
 * loop. A play is followed through two separate states: isPlaying holds from the call to play
 * until its end is reported, while isAnimating holds only while frames are being run, which also
 * needs the view to be visible. The end is reported through the callback given to play, with true
 * when the range was completed and false when it was cut short or could not start. The last two
 * tests look at cost: nothing is run while concealed, and nothing beneath an opaque view is
 * repainted.
 */
#include "app/ui/main/screens/LottieView.h"
#include "tests/support/ScreenTest.h"

#include <QEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using LottieViewTest = testsupport::ScreenTest;

TEST_F(LottieViewTest, TheNineAnimationsLoadAndDraw) {
    for (const char* name :
         {"connecting_start", "connecting_loop", "connected_start", "connected_loop",
          "connecting_to_disconnected", "connected_to_disconnected", "disconnected",
          "wave_connecting", "feedback_star_to_close"}) {
        // Names the animation in any failure, as all nine share the same checks.
        SCOPED_TRACE(name);
        LottieView view;
        ASSERT_TRUE(view.setAnimation(name));
        EXPECT_EQ(view.animationName(), QLatin1String(name));
        EXPECT_GT(view.duration(), 0.2);
        EXPECT_LT(view.duration(), 3.0);
        view.resize(120, 120);
        // Setting the progress is enough to draw a frame; the view is neither shown nor played. At
        // a ratio of 1 the grab has 120 x 120 = 14400 pixels, of which more than 200 must be
        // drawn.
        view.setCurrentProgress(0.9);
        EXPECT_GT(drawnPixels(view.grab().toImage()), 200);
    }
    // A new view, since it must still have no animation when play is called below.
    LottieView view;
    EXPECT_FALSE(view.setAnimation("no_such_animation"));
    EXPECT_FALSE(view.setAnimation("../strings/en"));
    // Well-formed JSON is not enough: data that does not describe an animation is refused too.
    EXPECT_FALSE(view.setAnimationData("{\"not\": \"lottie\"}", "broken"));
    // The starting values are the opposite of what is expected, so both must be changed by the
    // callback, and before play returns, as no events are processed in between.
    bool told = false, finished = true;
    view.play([&](bool f) { told = true, finished = f; }); // nothing to play
    EXPECT_TRUE(told);
    EXPECT_FALSE(finished);
}

TEST_F(LottieViewTest, PlaysARangeOnceAndTellsTheEnd) {
    LottieView view;
    ASSERT_TRUE(view.setAnimation("connected_start"));
    view.resize(100, 100);
    view.show();
    // The start may be greater than the end. The play then runs down from 0.5 and rests at 0.0,
    // which is checked after it ends.
    view.setProgressRange(0.5, 0.0); // backwards
    std::vector<bool> ends;
    view.play([&](bool finished) { ends.push_back(finished); });
    EXPECT_TRUE(view.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<bool>{true});
    EXPECT_DOUBLE_EQ(view.currentProgress(), 0.0);

    // Stopped or replaced before its end: finished false.
    view.setProgressRange(0, 1);
    // The second play ends the first with false and stop ends the second with false, so the list
    // grows from {true} to {true, false} to {true, false, false}. Both calls report at once,
    // without the event loop.
    view.play([&](bool finished) { ends.push_back(finished); });
    view.play([&](bool finished) { ends.push_back(finished); });
    view.stop();
    EXPECT_EQ(ends, (std::vector<bool>{true, false, false}));
}

TEST_F(LottieViewTest, ALoopKeepsPlaying) {
    LottieView view;
    ASSERT_TRUE(view.setAnimation("connecting_start")); // half a second
    view.setLoops(true);
    bool ended = false;
    view.play([&](bool) { ended = true; });
    // Long enough for two full turns of half a second, so the loop has passed its end at least
    // twice without reporting it.
    processEventsFor(std::chrono::milliseconds(1200));
    EXPECT_TRUE(view.isPlaying());
    EXPECT_FALSE(ended);
    view.stop();
    EXPECT_TRUE(ended);
}

// A loop draws frames only while it can be seen; a single play that nobody sees still ends on time.
TEST_F(LottieViewTest, AnAnimationNobodyCanSeeDoesNotRun) {
    QWidget window;
    auto* stack = new QStackedWidget(&window);
    auto* page = new QWidget;
    auto* other = new QWidget;
    stack->addWidget(page);
    stack->addWidget(other);
    auto* view = new LottieView(page);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(stack);
    ASSERT_TRUE(view->setAnimation("connecting_loop"));
    view->resize(100, 100);
    view->setLoops(true);
    view->play();
    EXPECT_TRUE(view->isPlaying());
    EXPECT_FALSE(view->isAnimating()); // the window is not shown yet
    window.show();
    ASSERT_TRUE(waitUntil([&] { return view->isAnimating(); }));

    // A way to put the view out of sight and the way to undo it. Each reveal has to restore what
    // its conceal changed, because the same view goes on to the next case.
    struct Case {
        const char* name;
        std::function<void()> conceal, reveal;
    };
    const std::vector<Case> cases{
        {"hidden", [&] { view->hide(); }, [&] { view->show(); }},
        {"parent hidden", [&] { page->hide(); }, [&] { page->show(); }},
        {"another page", [&] { stack->setCurrentWidget(other); },
         [&] { stack->setCurrentWidget(page); }},
        {"opacity 0", [&] { view->setAlpha(0); }, [&] { view->setAlpha(0.4); }},
        {"window hidden", [&] { window.hide(); }, [&] { window.show(); }},
        {"window minimised", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        each.conceal();
        EXPECT_TRUE(waitUntil([&] { return !view->isAnimating(); }));
        // Read only after the frames have stopped; otherwise a last frame could still move it and
        // break the exact comparison below.
        const double progress = view->currentProgress();
        processEventsFor(std::chrono::milliseconds(150));
        EXPECT_DOUBLE_EQ(view->currentProgress(), progress); // no frames drawn
        EXPECT_TRUE(view->isPlaying());
        each.reveal();
        EXPECT_TRUE(waitUntil([&] { return view->isAnimating(); }));
        // Running again is not enough, the progress has to move on from where it was held.
        EXPECT_TRUE(waitUntil([&] { return view->currentProgress() != progress; }));
    }

    bool ended = false;
    view->setLoops(false);
    view->setProgressRange(0, 1);
    // The callback stores its argument, so the wait below ends only on a completed play, not on
    // one cut short.
    view->play([&](bool finished) { ended = finished; });
    view->setAlpha(0);
    EXPECT_FALSE(view->isAnimating());
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_DOUBLE_EQ(view->currentProgress(), 1.0);
}

// Over a backdrop a loop's frame repaints the view alone, not the widgets beneath it (a
// see-through view repaints them all); frames kept from the loop's first turn match drawn ones.
TEST_F(LottieViewTest, OverABackdropALoopRepaintsOnlyItself) {
    // Counts paint events on the widget it is installed on. Returning false lets the event go on
    // to the widget, so counting does not change what is drawn.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    };
    QWidget window;
    window.resize(200, 200);
    auto* beneath = new QWidget(&window);
    beneath->setGeometry(window.rect());
    auto* view = new LottieView(beneath);
    view->setGeometry(50, 50, 100, 100);
    ASSERT_TRUE(view->setAnimation("connecting_start")); // half a second
    view->setLoops(true);
    window.show();
    PaintCounter underneath, itself;
    beneath->installEventFilter(&underneath);
    view->installEventFilter(&itself);
    view->play();
    ASSERT_TRUE(waitUntil([&] { return itself.paints > 3; }));
    EXPECT_GT(underneath.paints, 0); // see-through

    view->setBackdrop(Qt::white);
    EXPECT_TRUE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    // Lets repaints caused by the change of backdrop finish before the counters are reset, as they
    // may reach the widget beneath.
    processEventsFor(std::chrono::milliseconds(50));
    underneath.paints = itself.paints = 0;
    processEventsFor(std::chrono::milliseconds(1200)); // past the loop's first turn
    EXPECT_GT(itself.paints, 10);
    EXPECT_EQ(underneath.paints, 0);
    EXPECT_EQ(view->grab().toImage().pixel(0, 0), qRgb(255, 255, 255));

    // A second view that is never played, only set to a given progress. It needs the same size and
    // backdrop for its picture to be equal pixel for pixel.
    LottieView drawn;
    ASSERT_TRUE(drawn.setAnimation("connecting_start"));
    drawn.resize(view->size());
    drawn.setBackdrop(Qt::white);
    for (int turn = 0; turn < 3; ++turn) {
        // No events are processed between reading the progress and the two grabs, so both views
        // show the same moment. The pause of 70 ms then moves the half-second loop on by about
        // 0.14 for the next comparison.
        drawn.setCurrentProgress(view->currentProgress());
        EXPECT_EQ(view->grab().toImage(), drawn.grab().toImage());
        processEventsFor(std::chrono::milliseconds(70));
    }

    // An invalid colour removes the backdrop and makes the view see-through again.
    view->setBackdrop(QColor());
    EXPECT_FALSE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(view->testAttribute(Qt::WA_TranslucentBackground));
}

} // namespace
