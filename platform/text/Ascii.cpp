/*
 * Compares two texts byte by byte with ASCII letters lowercased; texts of different lengths are
 * never equal.
 */
#include "platform/text/Ascii.h"

#include <algorithm>

namespace platform::text {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLowercase(x) == asciiLowercase(y); });
}

} // namespace platform::text
