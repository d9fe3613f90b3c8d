/*
 * Scales the received and sent counts independently, so the two results can carry different units.
 */
#include "app/connection/FormatByteCount.h"

#include <cmath>

namespace {

ScaledCount scaled(std::uint64_t count) {
    constexpr std::uint64_t kilo = 1ULL << 10, mega = 1ULL << 20, giga = 1ULL << 30;
    const double value = static_cast<double>(count);
    if (count < kilo)
        return {0, value};
    // Each limit belongs to the next unit: 1,023 stays at scale 0, 1,024 becomes 1.0 at scale 1,
    // and 1,536 becomes 1.5.
    if (count < mega)
        return {1, std::ldexp(value, -10)};
    if (count < giga)
        return {2, std::ldexp(value, -20)};
    return {3, std::ldexp(value, -30)};
}

} // namespace

std::pair<ScaledCount, ScaledCount> formatByteCount(std::uint64_t received, std::uint64_t sent) {
    return {scaled(received), scaled(sent)};
}
