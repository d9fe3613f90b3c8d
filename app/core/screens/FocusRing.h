#pragma once

#include <QtGlobal>

class QPainter;
class QRectF;
class QWidget;

// The ring a control of ours shows while it has keyboard focus: inside the widget's own
// rectangle, in the accent colour, so it shows on any background.
namespace FocusRing {
inline constexpr qreal width = 2;
// Paints the ring over `widget` (from its paint event, or after it) with corners of `radius`;
// a radius of half the widget's size or more draws an ellipse.
void paint(QWidget& widget, qreal radius);
// Paints the ring inside `rect` with `painter`.
void paint(QPainter& painter, const QRectF& rect, qreal radius);
} // namespace FocusRing
