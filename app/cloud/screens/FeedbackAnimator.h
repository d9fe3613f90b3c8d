#pragma once

#include "app/core/screens/Spring.h"

#include <QRect>

#include <chrono>
#include <functional>
#include <numbers>

class QWidget;

// Presents the dashboard's feedback panel as a layer of its source widget, beside the source's
// top-most child (the feedback star): in from the source's right edge by half that child's width
// and up from its bottom edge by half its height, stacked just under it (flush with the right
// and bottom edges when the source has no children). The panel grows out of its bottom-right
// corner on a spring, then gives a small turn there and back; it shrinks into that corner when
// it goes.
namespace FeedbackAnimator {

inline constexpr Spring openSpring{.mass = 1, .stiffness = 100, .damping = 10};
inline constexpr double nudgeAngle = std::numbers::pi / 4; // radians
inline constexpr Spring nudgeSpring{.mass = 1, .stiffness = 1, .damping = 10};
// The nudge turns toward nudgeAngle for this long, then as long back.
inline constexpr std::chrono::milliseconds nudgeDuration{300};
inline constexpr std::chrono::milliseconds closeDuration{250};

// Where a panel of that size goes in the source (source coordinates); `except` is not counted
// among the source's children.
QRect presentedFrame(const QWidget& source, QSize panel, const QWidget* except = nullptr);

// The area a panel placed at `frame` may draw into while it moves (beyond its frame where the
// spring overshoots).
QRect motionBounds(const QRect& frame);

// Makes the panel a child of the source at its place (its size, or its size hint when it has
// none) and runs the opening and the nudge.
void present(QWidget& source, QWidget& panel);
// Stops the panel's opening or nudge, shrinks it away, deletes it and runs `done`.
void dismiss(QWidget& panel, std::function<void()> done = {});

} // namespace FeedbackAnimator
