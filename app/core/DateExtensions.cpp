#include "app/core/DateExtensions.h"

std::int64_t weekOfMonth(Date date, Date now) {
    using Weeks = std::chrono::duration<std::int64_t, std::ratio<7 * 86400>>;
    const auto weeks = std::chrono::duration_cast<Weeks>(date - now).count(); // truncates
    return weeks < 0 ? -weeks : weeks;
}
