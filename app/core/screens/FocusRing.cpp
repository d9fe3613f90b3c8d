#include "app/core/screens/FocusRing.h"

#include "app/core/screens/ThemeColors.h"

#include <QPainter>
#include <QWidget>

namespace FocusRing {

void paint(QWidget& widget, qreal radius) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeColors::color(themeColorName::Secondary), width));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = width / 2.0;
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(inset, inset, -inset, -inset), radius,
                            radius);
}

} // namespace FocusRing
