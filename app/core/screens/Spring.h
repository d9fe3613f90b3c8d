#pragma once

#include <QEasingCurve>

#include <chrono>
#include <cmath>

// A damped spring released at rest at 0 and pulled toward 1, as spring animations move: with
// little damping it overshoots and swings back before it settles.
struct Spring {
    // How close to 1 (as a fraction of the distance) counts as settled.
    static constexpr double settlingTolerance = 0.001;

    double mass = 1;
    double stiffness = 100;
    double damping = 10;

    // Where the spring is `seconds` after its release.
    double valueAt(double seconds) const;
    // The time after which it stays settled.
    double settlingDuration() const;
    // The farthest it gets from 0 (above 1 when it overshoots).
    double peak() const;
};

namespace SpringCurves {

// The spring's settling duration, to the next millisecond (worked out once).
template <Spring spring> std::chrono::milliseconds settlingTime() {
    static const std::chrono::milliseconds time(
        static_cast<long long>(std::ceil(spring.settlingDuration() * 1000)));
    return time;
}

namespace detail {
template <Spring spring> qreal settling(qreal progress) {
    const double seconds = static_cast<double>(settlingTime<spring>().count()) / 1000;
    return progress >= 1 ? 1 : spring.valueAt(progress * seconds);
}
template <Spring spring, long long milliseconds> qreal autoreversed(qreal progress) {
    const double seconds = static_cast<double>(milliseconds) / 1000;
    return spring.valueAt(2 * seconds * (progress <= 0.5 ? progress : 1 - progress));
}
} // namespace detail

// The spring's whole motion, until it has settled (ending at exactly 1), over the animation's
// duration; give the animation settlingTime() to play it at its own pace.
template <Spring spring> QEasingCurve settling() {
    QEasingCurve curve;
    curve.setCustomType(&detail::settling<spring>);
    return curve;
}

// The first `milliseconds` of the spring's motion and then the same way back, over the
// animation's duration (give it twice as long to play it at its own pace): it ends where it
// started.
template <Spring spring, long long milliseconds> QEasingCurve autoreversed() {
    QEasingCurve curve;
    curve.setCustomType(&detail::autoreversed<spring, milliseconds>);
    return curve;
}

} // namespace SpringCurves
