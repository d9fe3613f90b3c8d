/*
 * Paints check boxes, radio buttons, scroll bars and disabled push buttons itself and passes other
 * elements on to Fusion. drawPrimitive() and drawComplexControl() sort out which calls they
 * handle; a call without an option or painter goes to the base style. The theme's colours come in
 * through the option's palette, so a new application palette reaches these controls without any
 * state kept here. polish() and unpolish() also attach ButtonKeys to widgets and take it off
 * again.
 */
#include "app/core/screens/ThemeStyle.h"

#include "app/core/screens/ButtonKeys.h"
#include "app/core/screens/ThemeColors.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace {

struct IndicatorColors {
    QColor outline;
    QColor fill;
    QColor mark;
};

// Marked indicators return before hover and press are looked at, so those two only alter an
// unmarked one. Its mark colour stays invalid, which is fine as long as callers stop before
// drawing a mark.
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
    // In a 20 by 15 rectangle the side is 15 and the box starts 5 / 2 = 2 pixels in from the left.
    const int side = std::min(rect.width(), rect.height());
    return QRectF(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side,
                  side);
}

void drawCheckBox(const QStyleOption& option, QPainter& painter) {
    const bool on = option.state & QStyle::State_On;
    const bool partly = option.state & QStyle::State_NoChange;
    const IndicatorColors colors = indicatorColors(option, on || partly);
    // Half a pixel inward on each side, so the one pixel outline, centred on its path, fills whole
    // pixels: a 16 pixel box becomes 15 wide, from 0.5 to 15.5.
    const QRectF box = indicatorBox(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal side = box.width();
    painter.setPen(QPen(colors.outline, 1));
    painter.setBrush(colors.fill);
    painter.drawRoundedRect(box, side * 0.2, side * 0.2);
    if (!on && !partly)
        return;
    // A side of 15 gives a stroke of about 2.1; below 10.5 the minimum of 1.5 takes over.
    QPen pen(colors.mark, std::max<qreal>(1.5, side / 7.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF origin = box.topLeft();
    // Maps fractions of the box to painter coordinates, so the mark scales with the indicator.
    auto at = [&](qreal x, qreal y) { return origin + QPointF(x * side, y * side); };
    // Tested before the tick, so the dash wins if both states are set.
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
    // A 15 pixel circle gets a dot 6 pixels wide.
    const qreal dot = box.width() * 0.4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.mark);
    painter.drawEllipse(QRectF(box.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
}

constexpr double scrollHandleContrast = 3.0;

// The track of a scroll bar: a shade off the window colour around it.
QColor scrollTrackColor(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    // Mixing in 4% of the text colour darkens a light window and lightens a dark one, so one
    // formula serves both appearances.
    return QColor::fromRgbF(window.redF() * 0.96f + text.redF() * 0.04f,
                            window.greenF() * 0.96f + text.greenF() * 0.04f,
                            window.blueF() * 0.96f + text.blueF() * 0.04f);
}

// The handle on `track`: the palette's "Mid" a little toward the track, the whole "Mid" while
// the pointer is on it or it is dragged; the text colour where neither stands out by 3:1.
QColor scrollHandleColor(const QPalette& palette, const QColor& track, bool active) {
    const QColor mid = palette.color(QPalette::Mid);
    const QColor quiet = QColor::fromRgbF(mid.redF() * 0.8f + track.redF() * 0.2f,
                                          mid.greenF() * 0.8f + track.greenF() * 0.2f,
                                          mid.blueF() * 0.8f + track.blueF() * 0.2f);
    // Tried from faintest to strongest. If the quiet shade reaches 2.7 and the whole Mid 3.4, an
    // idle handle is already drawn in Mid and hovering changes nothing.
    if (!active && ThemeColors::contrastRatio(quiet, track) >= scrollHandleContrast)
        return quiet;
    if (ThemeColors::contrastRatio(mid, track) >= scrollHandleContrast)
        return mid;
    return palette.color(QPalette::WindowText);
}

} // namespace

// The proxy style takes ownership of the Fusion style passed to it.
ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    // Other widgets that draw this panel, and calls without a widget, keep Fusion's version.
    if (element == PE_PanelButtonCommand && option && painter && !(option->state & State_Enabled) &&
        qobject_cast<const QPushButton*>(widget)) {
        // Fusion lightens a dark button colour, and with it the disabled one, under the faded
        // title: the palette's disabled button colour as it stands.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option->palette.color(QPalette::Disabled, QPalette::Button));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
        return;
    }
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

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    // The cast gives null for a null option as well as for one of another type, so the test below
    // covers both.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || !painter) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QColor track = scrollTrackColor(bar->palette);
    // Painted first, since the arrows and the handle go on top of it.
    painter->fillRect(bar->rect, track);
    // Fusion's arrows, then the handle.
    QStyleOptionSlider arrows = *bar;
    // Only the arrow bits are kept; with the others Fusion would paint its own groove and handle
    // over the track.
    arrows.subControls = bar->subControls & (SC_ScrollBarAddLine | SC_ScrollBarSubLine);
    if (arrows.subControls != SC_None)
        QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
    // With an empty range there is nothing to scroll, and the bar shows no handle.
    if (!(bar->subControls & SC_ScrollBarSlider) || bar->maximum <= bar->minimum)
        return;
    // Asked through proxy(), so a style wrapped around this one can still decide the geometry.
    const QRect slider = proxy()->subControlRect(control, bar, SC_ScrollBarSlider, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int across = horizontal ? slider.height() : slider.width();
    // A bar 16 pixels across insets the handle by 4 on each side, leaving 8; a narrow one of 6
    // would get 1, so 2 is used.
    const int inset = std::max(2, across / 4);
    const QRectF handle =
        QRectF(slider).adjusted(horizontal ? 1 : inset, horizontal ? inset : 1,
                                horizontal ? -1 : -inset, horizontal ? -inset : -1);
    // The state covers the whole bar; without the sub-control test the handle would also light up
    // while the pointer is on an arrow.
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) &&
                        (bar->state & (State_MouseOver | State_Sunken));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(scrollHandleColor(bar->palette, track, active));
    // Half the handle's thickness, which makes its ends fully round.
    const qreal radius = (horizontal ? handle.height() : handle.width()) / 2;
    painter->drawRoundedRect(handle, radius, radius);
    painter->restore();
}

QRect ThemeStyle::subElementRect(SubElement element, const QStyleOption* option,
                                 const QWidget* widget) const {
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    // Moves the text in from both sides and leaves the height alone.
    if (element == SE_LineEditContents)
        rect.adjust(textFieldInset, 0, -textFieldInset, 0);
    return rect;
}

void ThemeStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (widget)
        ButtonKeys::install(*widget);
}

// Undoes polish() in the opposite order.
void ThemeStyle::unpolish(QWidget* widget) {
    if (widget)
        ButtonKeys::remove(*widget);
    QProxyStyle::unpolish(widget);
}

QStyle* ThemeStyle::createApplicationStyle() {
    // Checked by type first: QStyleFactory finds styles by key, and none is registered here for
    // ThemeStyle. The caller owns the new style.
    if (qobject_cast<ThemeStyle*>(QApplication::style()))
        return new ThemeStyle;
    return QStyleFactory::create(QApplication::style()->name());
}
