#pragma once

#include <string_view>

namespace platform::text {

// The letter in the other case when it is an ASCII letter, else the byte itself.
constexpr char asciiLowercase(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
constexpr char asciiUppercase(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The value of a hexadecimal digit of either case; -1 for any other byte.
constexpr int asciiHexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether two texts are equal up to the case of the ASCII letters; other bytes compare as they
// are, whatever the process locale.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace platform::text
