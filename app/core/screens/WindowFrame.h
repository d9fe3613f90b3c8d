#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

// A window as the desktop shows it: inside the window manager's frame (title bar and borders),
// on its screen's available area. Places are frame places, as a user sees and drags them.
namespace windowframe {

// The window's frame margins: the desktop's once it has framed the shown window, else the last
// ones seen in this run (none before the first window is framed).
QMargins margins(const QWidget& window);

// The available area of the screen the window is on (the primary screen's when it has none yet).
QRect availableArea(const QWidget& window);

// Puts the frame's top-left corner at `point`. Before the desktop has framed the window this
// asks it to place the frame there, not the window's inside.
void moveFrame(QWidget& window, QPoint point);

} // namespace windowframe
