#pragma once

#include <QImage>

#include <optional>

class QWidget;

// An image of the widget's current drawing at its size (at the screen's pixel ratio); nothing when
// the widget has no area to draw.
std::optional<QImage> snapshotImage(QWidget& widget);
