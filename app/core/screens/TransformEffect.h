#pragma once

#include <QGraphicsEffect>
#include <QPointF>
#include <QTransform>

// Draws its widget scaled and turned about an anchor point, as a layer's transform does: the
// widget keeps its place and size, only its picture moves (and may reach beyond its frame).
// The anchor is a fraction of the widget's size: (0, 0) its top-left corner, (1, 1) its
// bottom-right one. Angles are in radians, counter-clockwise as on a page whose y axis points up.
// Animate `scale` and `rotation` with property animations; drop the effect once they are done.
class TransformEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal scale READ scale WRITE setScale)
    Q_PROPERTY(qreal rotation READ rotation WRITE setRotation)
public:
    explicit TransformEffect(QPointF anchor, QObject* parent = nullptr);

    // The widget's effect of this kind, made with `anchor` (replacing another kind of effect)
    // when it has none.
    static TransformEffect* of(QWidget& widget, QPointF anchor);
    // Lets the widget draw itself directly again once its motion is over: from the event loop
    // (an animation that ends now may still hold the effect), unless an animation parented to
    // the effect has started meanwhile.
    static void removeLater(QWidget& widget);

    qreal scale() const { return scale_; }
    void setScale(qreal scale);
    qreal rotation() const { return rotation_; }
    void setRotation(qreal radians);
    // The transform a widget with that frame is drawn with, in its own coordinates.
    QTransform transformFor(const QRectF& frame) const;
    static QTransform transform(const QRectF& frame, QPointF anchor, qreal scale, qreal rotation);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    QPointF anchor_;
    qreal scale_ = 1;
    qreal rotation_ = 0;
};
