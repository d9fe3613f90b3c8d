#include "app/core/screens/ThemeStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace {

struct IndicatorColors {
    QColor outline;
    QColor fill;
    QColor mark;
};

IndicatorColors indicatorColors(const QStyleOption& option, bool marked) {
    const QPalette& palette = option.palette;
    const QColor accent = palette.color(QPalette::Highlight);
    if (marked)
        return {accent, accent, palette.color(QPalette::HighlightedText)};
    const bool pressed = option.state & QStyle::State_Sunken;
    const bool hovered =
        (option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Enabled);
    return {hovered ? accent : palette.color(QPalette::Mid),
            palette.color(pressed ? QPalette::Midlight : QPalette::Base), QColor()};
}

// The indicator's square, a whole number of pixels, centred in the option's rectangle.
QRectF indicatorBox(const QRect& rect) {
    const int side = std::min(rect.width(), rect.height());
    return QRectF(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side,
                  side);
}

void drawCheckBox(const QStyleOption& option, QPainter& painter) {
    const bool on = option.state & QStyle::State_On;
    const bool partly = option.state & QStyle::State_NoChange;
    const IndicatorColors colors = indicatorColors(option, on || partly);
    const QRectF box = indicatorBox(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal side = box.width();
    painter.setPen(QPen(colors.outline, 1));
    painter.setBrush(colors.fill);
    painter.drawRoundedRect(box, side * 0.2, side * 0.2);
    if (!on && !partly)
        return;
    QPen pen(colors.mark, std::max<qreal>(1.5, side / 7.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF origin = box.topLeft();
    auto at = [&](qreal x, qreal y) { return origin + QPointF(x * side, y * side); };
    if (partly) {
        painter.drawLine(at(0.28, 0.5), at(0.72, 0.5));
        return;
    }
    QPainterPath tick(at(0.25, 0.52));
    tick.lineTo(at(0.43, 0.70));
    tick.lineTo(at(0.76, 0.31));
    painter.drawPath(tick);
}

void drawRadioButton(const QStyleOption& option, QPainter& painter) {
    const bool on = option.state & QStyle::State_On;
    const IndicatorColors colors = indicatorColors(option, on);
    const QRectF box = indicatorBox(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors.outline, 1));
    painter.setBrush(colors.fill);
    painter.drawEllipse(box);
    if (!on)
        return;
    const qreal dot = box.width() * 0.4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.mark);
    painter.drawEllipse(QRectF(box.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
}

} // namespace

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    if (!option || !painter ||
        (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (element == PE_IndicatorCheckBox)
        drawCheckBox(*option, *painter);
    else
        drawRadioButton(*option, *painter);
    painter->restore();
}

QRect ThemeStyle::subElementRect(SubElement element, const QStyleOption* option,
                                 const QWidget* widget) const {
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    if (element == SE_LineEditContents)
        rect.adjust(textFieldInset, 0, -textFieldInset, 0);
    return rect;
}

QStyle* ThemeStyle::createApplicationStyle() {
    if (qobject_cast<ThemeStyle*>(QApplication::style()))
        return new ThemeStyle;
    return QStyleFactory::create(QApplication::style()->name());
}
