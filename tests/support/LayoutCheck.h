#pragma once

#include <QSize>

#include <string>
#include <vector>

class QWidget;

namespace testsupport {

// The largest window a screen may open on a small laptop screen at scale 1.
inline constexpr QSize smallScreenSize{1366, 768};

// What a user would see as broken in `root` as it is laid out now: two visible sibling widgets
// that overlap (unless one of them is marked with `markOverlapsSiblings`), text that one widget
// draws over text that another draws, whatever their parents (unless one of them lies in a layer
// marked with `markOverlapsSiblings` below the parent they share; text cut away by a scroll
// area, or faded out wholly, is not drawn), a label whose text does not fit its box (a one-line
// label that ends its text with "…" cuts it on purpose), text that a parent cuts (only a scroll
// area may show part of its content), and, when `windowLimit` is valid, a window larger than it. Qt's own inner widgets (scroll bars,
// viewports, named "qt_*") are not judged as boxes, but the text they draw is. Each problem is
// one line naming the widgets by their object names.
std::vector<std::string> layoutProblems(const QWidget& root, QSize windowLimit = {});

} // namespace testsupport
