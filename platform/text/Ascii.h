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

// Whether two texts are equal up to the case of the ASCII letters; other bytes compare as they
// are, whatever the process locale.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace platform::text
