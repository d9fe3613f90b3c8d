#include "app/ui/main/screens/PresentationAnimators.h"

#include "app/core/screens/FadeEffect.h"
#include "app/core/screens/Seen.h"

#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace {

// Runs a motion and an opacity animation of one widget together; `done` after both.
void animate(QWidget& widget, QVariantAnimation* motion, qreal fromOpacity, qreal toOpacity,
             int milliseconds, QEasingCurve curve, std::function<void()> done) {
    auto* group = new QParallelAnimationGroup(&widget);
    auto* fade = new QPropertyAnimation(FadeEffect::of(widget), "opacity", group);
    fade->setStartValue(fromOpacity);
    fade->setEndValue(toOpacity);
    for (QVariantAnimation* animation : {motion, static_cast<QVariantAnimation*>(fade)}) {
        animation->setDuration(milliseconds);
        animation->setEasingCurve(curve);
        group->addAnimation(animation);
    }
    FadeEffect::of(widget)->setOpacity(fromOpacity);
    if (done)
        QObject::connect(group, &QAbstractAnimation::finished, &widget, std::move(done));
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Moves and resizes the widget from one frame to another.
QVariantAnimation* frameMotion(QWidget& widget, const QRect& from, const QRect& to) {
    auto* frame = new QPropertyAnimation(&widget, "geometry");
    frame->setStartValue(from);
    frame->setEndValue(to);
    widget.setGeometry(from);
    return frame;
}

// Moves the panel from `fromBelow` to `toBelow` points under its place at the bottom of its
// parent. Only its position moves: the panel keeps the size it has at each step, so one that
// grows or shrinks while it slides (the detail card opening) keeps its own height.
QVariantAnimation* slideMotion(QWidget& panel, int fromBelow, int toBelow) {
    auto* slide = new QVariantAnimation;
    slide->setStartValue(fromBelow);
    slide->setEndValue(toBelow);
    const auto place = [&panel](int below) {
        if (QWidget* parent = panel.parentWidget())
            panel.move(panel.x(), parent->height() - panel.height() + below);
    };
    QObject::connect(slide, &QVariantAnimation::valueChanged, &panel,
                     [place](const QVariant& below) { place(below.toInt()); });
    place(fromBelow);
    return slide;
}

QRect bottomFrame(const QWidget& presenting, const QSize& size, int below) {
    const int x = (presenting.width() - size.width()) / 2;
    return {x, presenting.height() - size.height() + below, size.width(), size.height()};
}

} // namespace

namespace ConnectionDetailAnimator {

void present(QWidget& presenting, QWidget& panel, std::function<void()> done) {
    const QSize size = panel.size().isEmpty() ? panel.sizeHint() : panel.size();
    QList<QWidget*> children;
    for (auto* child : presenting.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget != &panel)
            children.push_back(widget);
    panel.setParent(&presenting);
    // Clamped: with fewer than three children the panel goes to the back.
    if (children.size() >= 3)
        panel.stackUnder(children.at(children.size() - 3));
    else
        panel.lower();
    panel.setGeometry(bottomFrame(presenting, size, size.height()));
    panel.show();
    animate(panel, slideMotion(panel, size.height(), 0), 0, 1, 400, QEasingCurve::OutQuad,
            std::move(done));
}

void dismiss(QWidget& panel, std::function<void()> done) {
    const int below =
        panel.parentWidget() ? panel.y() + panel.height() - panel.parentWidget()->height() : 0;
    QPointer<QWidget> target(&panel);
    animate(panel, slideMotion(panel, below, below + panel.height()), FadeEffect::of(panel)->opacity(),
            0, 300, QEasingCurve::OutQuad, [target, done = std::move(done)] {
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
    card.setGeometry(frame);
    if (!canBeSeen(presenting)) {
        card.show();
        card.raise();
        return;
    }
    auto* snapshot = new QLabel(&presenting);
    snapshot->setObjectName(QStringLiteral("bottomCardSnapshot"));
    snapshot->setScaledContents(true);
    snapshot->setPixmap(card.grab());
    snapshot->show();
    card.hide();
    QPointer<QWidget> target(&card);
    animate(*snapshot, frameMotion(*snapshot, frame.adjusted(5, 5, -5, -5), frame), 0.25, 1, 250,
            QEasingCurve::OutQuad,
            [snapshot, target] {
                snapshot->hide();
                snapshot->deleteLater();
                if (target) {
                    target->show();
                    target->raise();
                }
            });
}

void dismiss(QWidget& presenting, QWidget& card, std::function<void()> done) {
    QPointer<QWidget> target(&card);
    QPointer<QWidget> host(&presenting);
    const auto finish = [target, host, done = std::move(done)] {
        if (target)
            delete target.data();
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
    animate(*snapshot, frameMotion(*snapshot, frame, frame.adjusted(5, 5, -5, -5)), 1, 0.25, 150,
            QEasingCurve::Linear,
            [snapshot, finish] {
                snapshot->hide();
                snapshot->deleteLater();
                finish();
            });
}

} // namespace BottomAnimator
