#pragma once

#include <chrono>
#include <cstdint>
#include <string>

using Date = std::chrono::system_clock::time_point;

// Whole weeks between `now` and `date`, in either direction; less than seven days gives 0.
std::int64_t weekOfMonth(Date date, Date now = std::chrono::system_clock::now());

// The moment in UTC as "yyyy-MM-ddTHH:mm:ss.SSSZ".
std::string iso8601(Date date);
