/*
 * Converts between the system clock's single tick count and a pair of seconds and nanoseconds.
 */
#include "app/cloud/Timestamp.h"

#include <limits>

Timestamp Timestamp::fromDate(Date date) {
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
    std::int64_t seconds = nanos / 1000000000;
    std::int64_t rest = nanos % 1000000000;
    // C++ division rounds toward zero, so a date before 1970 can leave a negative rest. One
    // nanosecond before 1970 gives 0 and -1, which becomes -1 and 999999999.
    if (rest < 0) {
        rest += 1000000000;
        seconds -= 1;
    }
    return {seconds, static_cast<std::int32_t>(rest)};
}

Timestamp::Date Timestamp::date() const {
    // The clock counts nanoseconds in 64 bits (about the years 1678 to 2262): beyond, the
    // nearest date it can hold.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000000000 - 1;
    // The limit is 9223372035, one second short of the maximum, leaving room to add the
    // nanoseconds without overflow.
    if (seconds > limit)
        return Date::max();
    if (seconds < -limit)
        return Date::min();
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(seconds) +
                                                           std::chrono::nanoseconds(nanoseconds)));
}
