/*
 * Turns presses and keys on the star into calls on the model, and carries out what the model asks
 * for through its callbacks: playing a stretch of the star's animation, presenting a rating view
 * or dismissing it. The mask depends on the star and the rating views, so it is rebuilt at
 * construction, on presenting, on resizing and when a dismissal ends. A view moving out is tracked
 * apart from the one showing.
 */
#include "app/ui/main/screens/FeedbackContainerController.h"

#include "app/cloud/screens/FeedbackAnimator.h"
#include "app/core/Localization.h"
#include "app/core/screens/FocusRing.h"
#include "app/core/screens/LayoutMarks.h"
#include "app/ui/main/screens/DashboardFeedbackController.h"
#include "app/ui/main/screens/LottieView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QRegion>

#include <algorithm>

namespace {
// Room kept between a rating view and the layer's left edge.
constexpr int ratingMargin = 16;
// The star's inset in its area, which the focus ring goes round.
constexpr int starInset = 3;
} // namespace

// zeph_ copies the pointer before model_ moves it away. Members are initialised in the order of
// their declaration, so zeph_ must stay declared above model_.
FeedbackContainerController::FeedbackContainerController(std::shared_ptr<ZephDashboardControl> zeph,
                                                         QWidget* parent)
    : QWidget(parent), zeph_(zeph), model_(std::move(zeph)), feedbackButton_(new QWidget(this)),
      feedbackAnimationView_(new LottieView(feedbackButton_)) {
    setObjectName(QStringLiteral("feedbackContainer"));
    markOverlapsSiblings(this); // a layer over the page
    feedbackButton_->setObjectName(QStringLiteral("buttonFeedback"));
    feedbackButton_->setFixedSize(starSide, starSide);
    feedbackButton_->setCursor(Qt::PointingHandCursor);
    feedbackButton_->setToolTip(
        QString::fromStdString(Localization::localizedString("feedback.star.tooltip")));
    feedbackButton_->setAccessibleName(feedbackButton_->toolTip());
    // A Tab stop that shows a ring and opens with Return or Space, as a button does.
    feedbackButton_->setFocusPolicy(Qt::TabFocus);
    feedbackButton_->installEventFilter(this);
    feedbackAnimationView_->setGeometry(
        feedbackButton_->rect().adjusted(starInset, starInset, -starInset, -starInset));
    // Presses pass through the animation to the button beneath, where the event filter handles
    // them.
    feedbackAnimationView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    feedbackAnimationView_->setAnimation("feedback_star_to_close");
    feedbackAnimationView_->setLoops(false);
    model_.playStar = [this](double from, double to) {
        feedbackAnimationView_->setProgressRange(from, to);
        feedbackAnimationView_->play();
    };
    model_.presentRating = [this] { presentRating(); };
    model_.dismissRating = [this] { dismissRating(); };
    hiddenObservation_ = model_.hidden.observe([this](bool hidden) { setVisible(!hidden); }, true);
    updateMask();
}

FeedbackContainerController::~FeedbackContainerController() = default;

DashboardFeedbackController* FeedbackContainerController::ratingView() const {
    return showing_;
}

void FeedbackContainerController::presentRating() {
    auto* view = new DashboardFeedbackController(zeph_);
    markOverlapsSiblings(view); // pops up out of the star, under it
    // Half the star and the margin stay free: a layer 360 wide leaves 360 - 20 - 16 = 324. Below
    // 36 the room is negative, and the width becomes 0.
    const int room = width() - starSide / 2 - ratingMargin;
    const int wide = std::max(0, std::min(view->sizeHint().width(), room));
    // The height is asked for the width finally chosen, since a view narrower than its hint may
    // need to be taller.
    view->resize(wide, view->hasHeightForWidth() ? view->heightForWidth(wide)
                                                 : view->sizeHint().height());
    showing_ = view;
    FeedbackAnimator::present(*this, *view);
    updateMask();
}

void FeedbackContainerController::dismissRating() {
    if (!showing_)
        return;
    // ratingView() is null from here on, while closing_ keeps the area of the leaving view in the
    // mask until it is gone.
    closing_ = showing_;
    showing_ = nullptr;
    // The guard skips the update if this widget has been deleted by the time the callback runs.
    FeedbackAnimator::dismiss(*closing_, [this, alive = QPointer<QWidget>(this)] {
        if (alive)
            updateMask();
    });
}

void FeedbackContainerController::updateMask() {
    QRegion taking(feedbackButton_->geometry());
    // A hidden view adds nothing, and neither does a deleted one, since its QPointer has become
    // null.
    for (const QWidget* view : {showing_.data(), closing_.data()})
        if (view && view->isVisible())
            taking += FeedbackAnimator::motionBounds(view->geometry());
    setMask(taking);
}

void FeedbackContainerController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The star keeps to the bottom-right corner and a showing view is placed anew to match; a
    // closing one is left to its own movement.
    feedbackButton_->move(width() - starSide, height() - starSide);
    if (showing_)
        showing_->move(
            FeedbackAnimator::presentedFrame(*this, showing_->size(), showing_).topLeft());
    updateMask();
}

bool FeedbackContainerController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != feedbackButton_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        model_.feedbackButtonClicked();
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat is left out, so a held key counts as one press and does not open and close
        // the rating view in turn.
        if (!key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                     key->key() == Qt::Key_Space)) {
            model_.feedbackButtonClicked();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The ring depends on the focus, so gaining or losing it needs a repaint.
        feedbackButton_->update();
        break;
    case QEvent::Paint:
        // The filter paints ahead of the button's own paint event, and the inset animation view, a
        // child, is drawn later, so the ring stays clear round the star.
        if (feedbackButton_->hasFocus()) // round
            FocusRing::paint(*feedbackButton_,
                             std::max(feedbackButton_->width(), feedbackButton_->height()));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
