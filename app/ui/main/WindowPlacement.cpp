/*
 * Computes window sizes and positions from rectangles alone; an empty available area sets no
 * limit, and centredOn leaves the correction to keptOnScreen.
 */
#include "app/ui/main/WindowPlacement.h"

#include <algorithm>

namespace windowplacement {

QSize fittedContentSize(QSize wanted, QMargins frame, QRect available) {
    if (available.isEmpty())
        return wanted;
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    // Wide frame margins can make room zero or negative, so it is raised to at least 1 by 1.
    return wanted.boundedTo(room.expandedTo(QSize(1, 1)));
}

QRect keptOnScreen(QRect frame, QRect available) {
    if (available.isEmpty())
        return frame;
    // Cut before clamping: a frame larger than the area would put std::clamp's upper bound below
    // its lower one, which is undefined.
    frame.setSize(frame.size().boundedTo(available.size()));
    // QRect::right() is left + width - 1, hence the + 1: in an area from 0 to 1919 a frame 800
    // wide may start at 1120 at most.
    const int x = std::clamp(frame.x(), available.left(), available.right() - frame.width() + 1);
    const int y = std::clamp(frame.y(), available.top(), available.bottom() - frame.height() + 1);
    frame.moveTo(x, y);
    return frame;
}

QRect centredOn(QRect parent, QSize size, QRect available) {
    QRect frame(QPoint(), size);
    frame.moveCenter(parent.center());
    return keptOnScreen(frame, available);
}

} // namespace windowplacement
