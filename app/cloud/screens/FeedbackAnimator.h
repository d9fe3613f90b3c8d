#pragma once

#include <QObject>
#include <QRect>

class QWidget;

// Presents the dashboard's feedback panel inside its source view: the panel is placed at the
// source's right edge, as far in from it as half the width of the source's topmost child and as
// far up from the bottom as half its height (flush with the right edge and the bottom when the
// source has no children), beneath that child; it grows out of its lower right corner with a
// spring's overshoot. Dismissing shrinks it back into that corner, then takes it out of the source.
class FeedbackAnimator : public QObject {
    Q_OBJECT
public:
    static constexpr int openDurationMs = 450;
    static constexpr int closeDurationMs = 200;

    using QObject::QObject;

    // Where the panel goes in the source (source coordinates).
    static QRect presentedFrame(const QWidget& source, QSize panel);

    void animatePresentation(QWidget& panel, QWidget& source);
    void animateDismissal(QWidget& panel);
};
