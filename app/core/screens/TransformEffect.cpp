/*
 * Draws a widget's picture scaled and turned about an anchor while the widget's own geometry stays
 * put. Callers get the effect from `of`, change its two properties, whose setters refresh the
 * bounds and ask for a repaint, and finish with `removeLater`. Bounds and painting both go through
 * `transform`, so the area reported to Qt matches what is drawn.
 */
#include "app/core/screens/TransformEffect.h"

#include <QAbstractAnimation>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

TransformEffect::TransformEffect(QPointF anchor, QObject* parent)
    : QGraphicsEffect(parent), anchor_(anchor) {}

TransformEffect* TransformEffect::of(QWidget& widget, QPointF anchor) {
    // An effect already in place keeps the anchor it was made with; `anchor` is then ignored.
    if (auto* effect = qobject_cast<TransformEffect*>(widget.graphicsEffect()))
        return effect;
    auto* effect = new TransformEffect(anchor, &widget);
    widget.setGraphicsEffect(effect);
    return effect;
}

void TransformEffect::removeLater(QWidget& widget) {
    auto* effect = qobject_cast<TransformEffect*>(widget.graphicsEffect());
    if (!effect)
        return;
    // The widget is the timer's context, so the call is dropped if the widget dies first and the
    // captured reference stays valid. The QPointer covers an effect deleted in between.
    QTimer::singleShot(0, &widget, [&widget, effect = QPointer<TransformEffect>(effect)] {
        if (!effect || widget.graphicsEffect() != effect)
            return;
        // Kept when another motion of its own has started meanwhile.
        for (const auto* animation :
             effect->findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly))
            if (animation->state() != QAbstractAnimation::Stopped)
                return;
        widget.setGraphicsEffect(nullptr);
    });
}

void TransformEffect::setScale(qreal scale) {
    if (scale == scale_)
        return;
    scale_ = scale;
    // Needs the new value in place, since Qt asks `boundingRectFor` again.
    updateBoundingRect();
    update();
}

void TransformEffect::setRotation(qreal radians) {
    if (radians == rotation_)
        return;
    rotation_ = radians;
    updateBoundingRect();
    update();
}

QTransform TransformEffect::transformFor(const QRectF& frame) const {
    return transform(frame, anchor_, scale_, rotation_);
}

QTransform TransformEffect::transform(const QRectF& frame, QPointF anchor, qreal scale,
                                      qreal rotation) {
    const QPointF point(frame.left() + anchor.x() * frame.width(),
                        frame.top() + anchor.y() * frame.height());
    // The step added last applies to a point first: anchor to origin, scale, turn, move back. With
    // a 100 by 40 frame at (0, 0), anchor (0.5, 0.5) and scale 2, corner (0, 0) goes to (-50,
    // -20), (-100, -40), then (-50, -20).
    QTransform transform;
    transform.translate(point.x(), point.y());
    // The y axis points down here: a counter-clockwise turn is a negative angle.
    transform.rotateRadians(-rotation);
    transform.scale(scale, scale);
    transform.translate(-point.x(), -point.y());
    return transform;
}

QRectF TransformEffect::boundingRectFor(const QRectF& rect) const {
    return transformFor(rect).mapRect(rect);
}

void TransformEffect::draw(QPainter* painter) {
    if (scale_ == 1 && rotation_ == 0) {
        drawSource(painter);
        return;
    }
    if (scale_ <= 0)
        return;
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Passing true combines the transform with the painter's current one instead of replacing it.
    painter->setTransform(transformFor(sourceBoundingRect(Qt::LogicalCoordinates)), true);
    painter->drawPixmap(offset, picture);
    painter->restore();
}
