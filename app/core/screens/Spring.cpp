/*
 * Evaluates the spring's motion in closed form and samples it each millisecond to find when it
 * settles and how far it overshoots.
 */
#include "app/core/screens/Spring.h"

#include <algorithm>
#include <cmath>

double Spring::valueAt(double seconds) const {
    if (seconds <= 0)
        return 0;
    // The offset from rest, y = x - 1, starts at -1 with no speed: m y'' + c y' + k y = 0.
    const double natural = std::sqrt(stiffness / mass);
    // The defaults give natural = 10 and ratio = 10 / (2 * 10) = 0.5, the overshooting case.
    const double ratio = damping / (2 * std::sqrt(stiffness * mass));
    double offset = 0;
    if (ratio < 1) {
        const double damped = natural * std::sqrt(1 - ratio * ratio);
        offset =
            -std::exp(-ratio * natural * seconds) *
            (std::cos(damped * seconds) + ratio * natural / damped * std::sin(damped * seconds));
    } else if (ratio == 1) {
        offset = -(1 + natural * seconds) * std::exp(-natural * seconds);
    } else {
        const double spread = natural * std::sqrt(ratio * ratio - 1);
        const double slow = -ratio * natural + spread;
        const double fast = -ratio * natural - spread;
        // Chosen so that both shares add up to -1 and the starting speeds cancel out.
        const double slowShare = fast / (slow - fast);
        offset = slowShare * std::exp(slow * seconds) + (-1 - slowShare) * std::exp(fast * seconds);
    }
    return 1 + offset;
}

namespace {
constexpr double step = 0.001; // seconds
constexpr double longest = 60;
} // namespace

double Spring::settlingDuration() const {
    double settledSince = 0;
    // Scans the full range, because a swinging spring passes through 1 before it has settled. One
    // still moving at the end yields about 60.
    for (double time = step; time <= longest; time += step)
        if (std::abs(valueAt(time) - 1) > settlingTolerance)
            settledSince = time + step;
    return settledSince;
}

double Spring::peak() const {
    const double settled = settlingDuration();
    // Starts at 1, so a spring that never overshoots has a peak of exactly 1.
    double highest = 1;
    for (double time = step; time <= settled; time += step)
        highest = std::max(highest, valueAt(time));
    return highest;
}
