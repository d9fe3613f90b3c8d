#pragma once

#include <functional>

class QWidget;

// A presenting screen that wants to hear when a bottom card's dismissal animation has finished.
class TransitionAnimatorNotifiable {
public:
    virtual ~TransitionAnimatorNotifiable() = default;
    virtual void dismissalDidFinish() = 0;
};

// The dashboard's own presentation animations. `presenting` holds the presented view as a
// child; positions are centred horizontally in it and counted from its bottom edge.
namespace ConnectionDetailAnimator {
// Slides the panel up from one panel height below its place at the bottom while fading it in
// (0.4 s, ease-out). The three front-most children stay in front of it; with fewer than three
// it goes to the back. `done` runs when it has arrived (the presenting widget may have changed
// its size meanwhile).
void present(QWidget& presenting, QWidget& panel, std::function<void()> done = {});
// Slides it down one panel height while fading it out (0.3 s, ease-out), then deletes it.
void dismiss(QWidget& panel, std::function<void()> done = {});
} // namespace ConnectionDetailAnimator

namespace BottomAnimator {
// Grows a snapshot of the card from 5 points inset and 0.25 opacity to its full frame (0.25 s,
// ease-out), then shows the card itself, front-most. Where nobody can see the presenting
// widget, both animations end at once (a dismissal from the event loop).
void present(QWidget& presenting, QWidget& card);
// Shrinks and fades a snapshot the same way (0.15 s, linear), then deletes the card and tells a
// presenting screen that adopts TransitionAnimatorNotifiable, then runs `done`.
void dismiss(QWidget& presenting, QWidget& card, std::function<void()> done = {});
} // namespace BottomAnimator
