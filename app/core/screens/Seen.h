#pragma once

#include <QWidget>

// Whether someone can see the widget: it and its parents are shown and its window is not
// minimised. An animation nobody can see jumps to its end instead of running.
inline bool canBeSeen(const QWidget& widget) {
    return widget.isVisible() && !widget.window()->isMinimized();
}
