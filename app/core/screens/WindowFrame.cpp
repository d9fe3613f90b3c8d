#include "app/core/screens/WindowFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace windowframe {

namespace {
QMargins lastSeen;
}

QMargins margins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inside = window.geometry();
    QMargins shown(inside.left() - frame.left(), inside.top() - frame.top(),
                   frame.right() - inside.right(), frame.bottom() - inside.bottom());
    // Scaled, a frame of an odd number of pixels measures a fraction of a point: counted whole,
    // so that a window fitted to the screen with it does not overhang by one.
    if (window.devicePixelRatioF() > 1 && !shown.isNull())
        shown += QMargins(1, 1, 1, 1);
    if (window.isVisible() && !shown.isNull())
        lastSeen = shown;
    return shown.isNull() ? lastSeen : shown;
}

QRect availableArea(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void moveFrame(QWidget& window, QPoint point) {
    // The widget's own place first: showing a window sets its native place from it. A native
    // window that the desktop has not framed yet would take that as the place of its inside, so
    // it is told that the place is its frame's.
    window.move(point);
    if (QWindow* handle = window.windowHandle())
        handle->setFramePosition(point);
}

} // namespace windowframe
