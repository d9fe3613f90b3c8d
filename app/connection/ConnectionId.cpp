/*
 * Makes a connection attempt's id from a clock moment.
 */
#include "app/connection/ConnectionId.h"

#include <charconv>

std::string makeConnectionId(std::chrono::system_clock::time_point moment) {
    // 2001-01-01T00:00:00Z in seconds since 1970.
    constexpr std::chrono::seconds referenceDate(978307200);
    // 978307201.5 seconds since 1970 become "1.5".
    const double seconds =
        std::chrono::duration<double>(moment.time_since_epoch() - referenceDate).count();
    // The shortest form of a double takes at most 24 characters.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, seconds).ptr;
    return std::string(text, end);
}
