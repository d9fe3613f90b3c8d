/*
 * Moves and fades views in and out at the bottom of a presenting widget. The connection panel is
 * animated itself; the card is hidden and a picture of it is animated in its place. Both go
 * through animate(), which runs geometry and opacity side by side and reports once when the group
 * has finished. The callbacks hold the views in QPointer, because a view can be deleted while an
 * animation is under way.
 */
#include "app/ui/main/screens/PresentationAnimators.h"

#include "app/core/screens/Seen.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

namespace {

// Reuses the widget's opacity effect, so repeated calls reach the same object. An effect of
// another kind is replaced, and Qt deletes it, since a widget owns only one graphics effect.
QGraphicsOpacityEffect* opacityOf(QWidget& widget) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    return effect;
}

// Runs geometry and opacity animations of one widget together; `done` after both.
void animate(QWidget& widget, const QRect& from, const QRect& to, qreal fromOpacity,
             qreal toOpacity, int milliseconds, QEasingCurve curve, std::function<void()> done) {
    auto* group = new QParallelAnimationGroup(&widget);
    auto* frame = new QPropertyAnimation(&widget, "geometry", group);
    frame->setStartValue(from);
    frame->setEndValue(to);
    auto* fade = new QPropertyAnimation(opacityOf(widget), "opacity", group);
    fade->setStartValue(fromOpacity);
    fade->setEndValue(toOpacity);
    for (auto* animation : {frame, fade}) {
        animation->setDuration(milliseconds);
        animation->setEasingCurve(curve);
        group->addAnimation(animation);
    }
    widget.setGeometry(from);
    opacityOf(widget)->setOpacity(fromOpacity);
    // Fully shown, the widget drops its effect: an effect over children that carry effects of
    // their own draws them blank.
    if (toOpacity >= 1)
        QObject::connect(group, &QAbstractAnimation::finished, &widget,
                         [&widget] { widget.setGraphicsEffect(nullptr); });
    // Connected after the removal of the effect, and Qt calls slots in the order of connection, so
    // `done` finds the widget already without it. The widget is the context of both connections:
    // once it is destroyed, neither runs.
    if (done)
        QObject::connect(group, &QAbstractAnimation::finished, &widget, std::move(done));
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// A view of 300 by 200 in a widget of 800 by 600 gets x = (800 - 300) / 2 = 250 and y = 600 - 200
// = 400. With `below` at 200 it starts at y = 600, just under the visible area.
QRect bottomFrame(const QWidget& presenting, const QSize& size, int below) {
    const int x = (presenting.width() - size.width()) / 2;
    return {x, presenting.height() - size.height() + below, size.width(), size.height()};
}

} // namespace

namespace ConnectionDetailAnimator {

void present(QWidget& presenting, QWidget& panel, std::function<void()> done) {
    const QSize size = panel.size().isEmpty() ? panel.sizeHint() : panel.size();
    // Qt keeps child widgets in stacking order, the front-most last. The panel is left out, so
    // that the count holds for the others even if it is a child already. With five others the
    // panel goes under index 5 - 3 = 2, which leaves indexes 2, 3 and 4 in front.
    QList<QWidget*> children;
    for (auto* child : presenting.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget != &panel)
            children.push_back(widget);
    // Moving a widget to a new parent hides it, hence the show() below.
    panel.setParent(&presenting);
    // Clamped: with fewer than three children the panel goes to the back.
    if (children.size() >= 3)
        panel.stackUnder(children.at(children.size() - 3));
    else
        panel.lower();
    panel.resize(size);
    panel.show();
    animate(panel, bottomFrame(presenting, size, size.height()), bottomFrame(presenting, size, 0),
            0, 1, 400, QEasingCurve::OutQuad, std::move(done));
}

void dismiss(QWidget& panel, std::function<void()> done) {
    const QRect from = panel.geometry();
    QPointer<QWidget> target(&panel);
    animate(panel, from, from.translated(0, from.height()), opacityOf(panel)->opacity(), 0, 300,
            QEasingCurve::OutQuad, [target, done = std::move(done)] {
                // Not deleted at once: the signal being handled comes from the animation group,
                // which is the panel's child.
                if (target)
                    target->deleteLater();
                if (done)
                    done();
            });
}

} // namespace ConnectionDetailAnimator

namespace BottomAnimator {

void present(QWidget& presenting, QWidget& card) {
    const QSize size = card.size().isEmpty() ? card.sizeHint() : card.size();
    card.setParent(&presenting);
    card.resize(size);
    const QRect frame = bottomFrame(presenting, size, 0);
    // The card has its final size before grab() draws it, so the picture fits the frame it grows
    // to.
    card.setGeometry(frame);
    if (!canBeSeen(presenting)) {
        card.show();
        card.raise();
        return;
    }
    auto* snapshot = new QLabel(&presenting);
    snapshot->setObjectName(QStringLiteral("bottomCardSnapshot"));
    // Scaling makes the picture follow the label's geometry as it is animated.
    snapshot->setScaledContents(true);
    snapshot->setPixmap(card.grab());
    snapshot->show();
    card.hide();
    QPointer<QWidget> target(&card);
    animate(*snapshot, frame.adjusted(5, 5, -5, -5), frame, 0.25, 1, 250, QEasingCurve::OutQuad,
            [snapshot, target] {
                snapshot->hide();
                snapshot->deleteLater();
                if (target) {
                    target->show();
                    target->raise();
                }
            });
}

// The timer has `presenting` as its context and the snapshot is its child, so `done` does not run
// if `presenting` is destroyed first.
void dismiss(QWidget& presenting, QWidget& card, std::function<void()> done) {
    QPointer<QWidget> target(&card);
    QPointer<QWidget> host(&presenting);
    const auto finish = [target, host, done = std::move(done)] {
        // The card can go at once here: neither the timer nor the snapshot's animation belongs to
        // it.
        if (target)
            delete target.data();
        // The cast gives null for a host that is gone or does not adopt the interface, and the
        // notice is skipped.
        if (auto* notifiable = dynamic_cast<TransitionAnimatorNotifiable*>(host.data()))
            notifiable->dismissalDidFinish();
        if (done)
            done();
    };
    if (!canBeSeen(presenting)) {
        card.hide();
        // Ends from the event loop, as an animation would.
        QTimer::singleShot(0, &presenting, finish);
        return;
    }
    auto* snapshot = new QLabel(&presenting);
    snapshot->setObjectName(QStringLiteral("bottomCardSnapshot"));
    snapshot->setScaledContents(true);
    snapshot->setPixmap(card.grab());
    const QRect frame = card.geometry();
    snapshot->show();
    card.hide();
    animate(*snapshot, frame, frame.adjusted(5, 5, -5, -5), 1, 0.25, 150, QEasingCurve::Linear,
            [snapshot, finish] {
                snapshot->hide();
                snapshot->deleteLater();
                finish();
            });
}

} // namespace BottomAnimator
