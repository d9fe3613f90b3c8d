/*
 * Measures the distance between two dates in whole weeks and formats a date as UTC text with
 * milliseconds.
 */
#include "app/core/DateExtensions.h"

#include <cstdio>
#include <ctime>

std::int64_t weekOfMonth(Date date, Date now) {
    using Weeks = std::chrono::duration<std::int64_t, std::ratio<7 * 86400>>;
    // 20 days ahead gives 2, and 20 days back gives -2, then 2.
    const auto weeks = std::chrono::duration_cast<Weeks>(date - now).count(); // truncates
    return weeks < 0 ? -weeks : weeks;
}

std::string iso8601(Date date) {
    using namespace std::chrono;
    const auto millis = floor<milliseconds>(date.time_since_epoch());
    // Rounding down keeps the fraction positive before 1970: -1 ms becomes second -1 plus 999 ms.
    const auto seconds = floor<std::chrono::seconds>(millis);
    const std::time_t time = seconds.count();
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03dZ", int((millis - seconds).count()));
    return std::string(text, length) + fraction;
}
