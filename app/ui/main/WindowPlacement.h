#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where windows go on the desktop: never larger than a screen's available area, always on it.
namespace windowplacement {

// The size a window's content gets when it wants `wanted`: as wanted, or less where the window
// with its frame would not fit the available area (the content then scrolls).
QSize fittedContentSize(QSize wanted, QMargins frame, QRect available);

// `frame` moved (and, if larger, cut) so that all of it lies on the available area.
QRect keptOnScreen(QRect frame, QRect available);

// A frame of `size` centred on `parent`, kept on the available area.
QRect centredOn(QRect parent, QSize size, QRect available);

} // namespace windowplacement
