/*
 * Moves a panel in and out of a source widget by animating the scale and rotation of a
 * TransformEffect anchored at the panel's bottom-right corner. present() places and shows the
 * panel, runs the opening, and the end of the opening starts the nudge, whose end removes the
 * effect. dismiss() cuts off whichever of these is running before it shrinks the panel. The
 * animations are children of the effect, which is how a later call finds them. When the widget
 * can't be seen, both skip the motion and go straight to the final state.
 */
#include "app/cloud/screens/FeedbackAnimator.h"

#include "app/core/screens/Seen.h"
#include "app/core/screens/TransformEffect.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace {

// The fixed point of scale and turn, as fractions of the panel's size. motionBounds() must use the
// same point as the effects, or its area would not match what is drawn.
constexpr QPointF bottomRight(1, 1);

// The last child widget stacked in the source, if any.
const QWidget* topmostChild(const QWidget& source, const QWidget* except) {
    // Qt keeps child widgets in stacking order, bottom first, so the search runs from the back.
    // Child windows are skipped because they are not drawn inside the source.
    const auto children = source.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it != except && !(*it)->isWindow())
            return *it;
    return nullptr;
}

// Ends the animations of the panel's own layer (not those of its contents).
void removeAnimations(TransformEffect& effect) {
    for (auto* animation : effect.findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly)) {
        // Stopping an animation before its end emits no finished(), so a cut-off opening does not
        // go on to start the nudge.
        animation->stop();
        delete animation;
    }
    effect.setScale(1);
    effect.setRotation(0);
}

QPropertyAnimation* animation(TransformEffect& effect, const char* property, const char* key,
                              std::chrono::milliseconds duration, QEasingCurve curve) {
    auto* made = new QPropertyAnimation(&effect, property, &effect);
    made->setObjectName(QString::fromLatin1(key));
    made->setDuration(static_cast<int>(duration.count()));
    made->setEasingCurve(curve);
    return made;
}

void nudge(QWidget& panel, TransformEffect& effect) {
    // The duration covers both ways: 300 ms out and 300 ms back, 600 ms in all.
    auto* turn = animation(effect, "rotation", "nudge", 2 * FeedbackAnimator::nudgeDuration,
                           SpringCurves::autoreversed<FeedbackAnimator::nudgeSpring,
                                                      FeedbackAnimator::nudgeDuration.count()>());
    turn->setStartValue(0.0);
    turn->setEndValue(FeedbackAnimator::nudgeAngle);
    QObject::connect(turn, &QAbstractAnimation::finished, &panel,
                     [&panel] { TransformEffect::removeLater(panel); });
    turn->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

namespace FeedbackAnimator {

// For example, an 800x600 source with a 40x40 top child and a 300x200 panel gives x = 800 - (300 +
// 20) = 480 and y = 600 - 20 - 200 = 380.
QRect presentedFrame(const QWidget& source, QSize panel, const QWidget* except) {
    const QWidget* last = topmostChild(source, except);
    const int halfWidth = last ? last->width() / 2 : 0;
    const int halfHeight = last ? last->height() / 2 : 0;
    return {QPoint(source.width() - (panel.width() + halfWidth),
                   source.height() - halfHeight - panel.height()),
            panel};
}

QRect motionBounds(const QRect& frame) {
    static const double widest = openSpring.peak();
    // The angle the nudge spring has reached when it turns back, not the whole nudgeAngle.
    static const double turn =
        nudgeAngle * nudgeSpring.valueAt(static_cast<double>(nudgeDuration.count()) / 1000);
    const QRectF area(frame);
    return (TransformEffect::transform(area, bottomRight, widest, 0).mapRect(area) |
            TransformEffect::transform(area, bottomRight, 1, turn).mapRect(area))
        .toAlignedRect();
}

void present(QWidget& source, QWidget& panel) {
    // Looked up with the panel left out, since it may already be a child of the source and would
    // otherwise be placed beside itself.
    const QWidget* last = topmostChild(source, &panel);
    const QSize size = panel.size().isEmpty() ? panel.sizeHint() : panel.size();
    panel.setParent(&source);
    panel.setGeometry(presentedFrame(source, size, &panel));
    // stackUnder() works only between siblings, so it has to come after setParent().
    if (last)
        panel.stackUnder(const_cast<QWidget*>(last));
    else
        panel.lower();
    panel.show();
    if (!canBeSeen(source))
        return;
    auto& effect = *TransformEffect::of(panel, bottomRight);
    removeAnimations(effect);
    auto* open = animation(effect, "scale", "open", SpringCurves::settlingTime<openSpring>(),
                           SpringCurves::settling<openSpring>());
    open->setStartValue(0.0);
    open->setEndValue(1.0);
    effect.setScale(0);
    // With the panel as context the connection ends when the panel is destroyed, so the captured
    // references are not used after it.
    QObject::connect(open, &QAbstractAnimation::finished, &panel,
                     [&panel, &effect] { nudge(panel, effect); });
    open->start(QAbstractAnimation::DeleteWhenStopped);
}

void dismiss(QWidget& panel, std::function<void()> done) {
    QPointer<QWidget> target(&panel);
    const auto remove = [target, done = std::move(done)] {
        if (target) {
            target->hide();
            target->deleteLater();
        }
        // `done` runs even if the panel has been deleted in the meantime.
        if (done)
            done();
    };
    auto& effect = *TransformEffect::of(panel, bottomRight);
    removeAnimations(effect);
    // Here `done` runs before dismiss() returns; otherwise it runs when the shrinking ends, 250 ms
    // later.
    if (!canBeSeen(panel)) {
        remove();
        return;
    }
    auto* close = animation(effect, "scale", "close", closeDuration, QEasingCurve::Linear);
    close->setStartValue(1.0);
    close->setEndValue(0.0);
    QObject::connect(close, &QAbstractAnimation::finished, &panel, remove);
    close->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace FeedbackAnimator
