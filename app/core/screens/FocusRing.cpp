/*
 * Strokes a rounded rectangle moved in by half the pen's width, so the whole stroke stays inside
 * the given rectangle: at width 2 the line runs 1 inside each edge and covers 0 to 2. The
 * painter's state is saved and restored for the caller.
 */
#include "app/core/screens/FocusRing.h"

#include "app/core/screens/ThemeColors.h"

#include <QPainter>
#include <QWidget>

namespace FocusRing {

void paint(QWidget& widget, qreal radius) {
    QPainter painter(&widget);
    paint(painter, widget.rect(), radius);
}

void paint(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeColors::color(themeColorName::Secondary), width));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = width / 2.0;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

} // namespace FocusRing
