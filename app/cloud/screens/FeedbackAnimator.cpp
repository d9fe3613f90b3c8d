#include "app/cloud/screens/FeedbackAnimator.h"

#include <QEasingCurve>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace {

// The topmost child widget of the source (the last one stacked), if any.
QWidget* topmostChild(const QWidget& source, const QWidget* except) {
    const auto children = source.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it != except && !(*it)->isWindow())
            return *it;
    return nullptr;
}

QRect collapsed(const QRect& frame) {
    return QRect(frame.bottomRight() + QPoint(1, 1), QSize(0, 0));
}

} // namespace

QRect FeedbackAnimator::presentedFrame(const QWidget& source, QSize panel) {
    const QWidget* last = topmostChild(source, nullptr);
    const int halfWidth = last ? last->width() / 2 : 0;
    const int halfHeight = last ? last->height() / 2 : 0;
    return QRect(QPoint(source.width() - (panel.width() + halfWidth),
                        source.height() - panel.height() - halfHeight),
                 panel);
}

void FeedbackAnimator::animatePresentation(QWidget& panel, QWidget& source) {
    QWidget* last = topmostChild(source, &panel);
    const QRect frame =
        presentedFrame(source, panel.size().isEmpty() ? panel.sizeHint() : panel.size());
    panel.setParent(&source);
    if (last)
        panel.stackUnder(last);
    panel.setGeometry(collapsed(frame));
    panel.show();
    auto* open = new QPropertyAnimation(&panel, "geometry", &panel);
    open->setObjectName(QStringLiteral("open"));
    open->setDuration(openDurationMs);
    open->setStartValue(collapsed(frame));
    open->setEndValue(frame);
    open->setEasingCurve(QEasingCurve(QEasingCurve::OutBack));
    open->start(QAbstractAnimation::DeleteWhenStopped);
}

void FeedbackAnimator::animateDismissal(QWidget& panel) {
    for (auto* running : panel.findChildren<QPropertyAnimation*>())
        running->stop();
    auto* close = new QPropertyAnimation(&panel, "geometry", &panel);
    close->setObjectName(QStringLiteral("close"));
    close->setDuration(closeDurationMs);
    close->setStartValue(panel.geometry());
    close->setEndValue(collapsed(panel.geometry()));
    QPointer<QWidget> target = &panel;
    connect(close, &QPropertyAnimation::finished, &panel, [target] {
        if (!target)
            return;
        target->hide();
        target->setParent(nullptr);
        target->deleteLater();
    });
    close->start(QAbstractAnimation::DeleteWhenStopped);
}
