#pragma once

#include <chrono>
#include <compare>
#include <cstdint>

// A moment as the cloud document database keeps it: whole seconds since 1970 (UTC) and the
// nanoseconds within that second (0 to 999,999,999). Ordered by seconds, then nanoseconds.
struct Timestamp {
    using Date = std::chrono::system_clock::time_point;

    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;

    // The moment of a date, to the nanosecond (a date before 1970 has negative seconds and
    // nanoseconds still counted forward).
    static Timestamp fromDate(Date date);
    // The date of the moment; moments beyond the dates the clock can hold give its first or last.
    Date date() const;

    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};
