/*
 * Runs the panel and bottom card animators on real widgets and checks stacking, start and end
 * geometry, and what is left after dismissal. A case presents a widget on a 400 by 300 host, runs
 * the event loop until the expected state or a time limit is reached, and in two of the cases
 * dismisses it again. Deletion is watched through QPointer, which turns null when the widget is
 * destroyed.
 */
#include "app/ui/main/screens/PresentationAnimators.h"
#include "tests/support/ScreenTest.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class NotifiedHost : public QWidget, public TransitionAnimatorNotifiable {
public:
    void dismissalDidFinish() override {
        // Sampled inside the callback: a check made after the wait would also pass if the card
        // were deleted only after the host was told.
        finishedWithCardGone = card.isNull();
        ++finished;
    }
    QPointer<QWidget> card;
    int finished = 0;
    bool finishedWithCardGone = false;
};

class PresentationAnimatorsTest : public testsupport::ScreenTest {
protected:
    // The widgets among the host's children, back to front.
    static std::vector<QWidget*> stacking(QWidget& host) {
        std::vector<QWidget*> widgets;
        // Qt moves a widget within children() when it is raised or lowered, so list order is
        // stacking order. Children that are not widgets are skipped, as they would shift the
        // indices.
        for (auto* child : host.children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                widgets.push_back(widget);
        return widgets;
    }
};

TEST_F(PresentationAnimatorsTest,
       TheDetailPanelGoesBehindTheThreeFrontMostViewsCentredAtTheBottom) {
    // Counts on both sides of the threshold of three. With 4 others the panel belongs at index 1,
    // above one view and under three.
    for (int others : {0, 1, 3, 4}) {
        SCOPED_TRACE(others);
        QWidget host;
        host.resize(400, 300);
        std::vector<QWidget*> children;
        for (int i = 0; i < others; ++i)
            children.push_back(new QWidget(&host));
        auto* panel = new QWidget;
        panel->resize(200, 100);
        ConnectionDetailAnimator::present(host, *panel);
        const auto order = stacking(host);
        // Three or more: right under the third from the front; fewer: at the back.
        const std::size_t expected = others >= 3 ? static_cast<std::size_t>(others - 3) : 0;
        ASSERT_EQ(order.size(), static_cast<std::size_t>(others + 1));
        EXPECT_EQ(order[expected], panel);
        // Read before the event loop runs, so this is the start of the slide: x is (400 - 200) / 2
        // and y is the host's bottom edge.
        EXPECT_EQ(panel->geometry(), QRect(100, 300, 200, 100)); // one panel height below
        ASSERT_TRUE(waitUntil([&] { return panel->geometry() == QRect(100, 200, 200, 100); }, 2s));

        QPointer<QWidget> gone(panel);
        bool done = false;
        ConnectionDetailAnimator::dismiss(*panel, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done && gone.isNull(); }, 2s));
    }
}

TEST_F(PresentationAnimatorsTest, APanelThatGrowsWhileItSlidesInKeepsItsSizeAndEndsAtTheBottom) {
    // The detail card opened while the panel still slides in: the panel grows upwards.
    QWidget host;
    host.resize(400, 300);
    auto* panel = new QWidget;
    panel->resize(200, 100);
    ConnectionDetailAnimator::present(host, *panel);
    processEventsFor(100ms);
    // Only the top edge moves, by 80, so the height goes from 100 to 180 wherever the slide has
    // got to. The resting top is then 300 - 180 = 120, not the 200 the slide set out for.
    const QRect grown = panel->geometry().adjusted(0, -80, 0, 0);
    panel->setGeometry(grown);
    ASSERT_TRUE(waitForAnimations(host));
    EXPECT_EQ(panel->geometry(), QRect(100, 120, 200, 180));
}

TEST_F(PresentationAnimatorsTest, TheBottomCardGrowsFromASnapshotAndTellsTheHostAfterItIsGone) {
    NotifiedHost host;
    host.resize(400, 300);
    // The snapshot plays on a visible host; the host further down is never shown and gets its card
    // at once.
    host.show();
    auto* card = new QWidget;
    card->resize(200, 80);
    host.card = card;
    BottomAnimator::present(host, *card);
    EXPECT_TRUE(card->isHidden()); // the snapshot plays first
    ASSERT_TRUE(waitUntil([&] { return card->isVisibleTo(&host); }, 2s));
    EXPECT_EQ(card->geometry(), QRect(100, 220, 200, 80));
    EXPECT_EQ(stacking(host).back(), card);

    BottomAnimator::dismiss(host, *card);
    ASSERT_TRUE(waitUntil([&] { return host.finished == 1; }, 2s));
    EXPECT_TRUE(host.finishedWithCardGone);

    // A host that does not listen just loses the card; out of sight, without animations.
    QWidget plain;
    plain.resize(400, 300);
    QPointer<QWidget> other(new QWidget);
    other->resize(100, 50);
    BottomAnimator::present(plain, *other);
    // isVisibleTo ignores that the host itself is hidden, where isVisible would be false.
    EXPECT_TRUE(other->isVisibleTo(&plain));
    BottomAnimator::dismiss(plain, *other);
    EXPECT_TRUE(waitUntil([&] { return other.isNull(); }, 2s));
}

} // namespace
