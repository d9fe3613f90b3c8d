#pragma once

#include <optional>
#include <string>

namespace platform::formatting {

// A span of seconds in whole minutes and seconds, in words of the language (a BCP 47 tag):
// "2 minutes, 5 seconds", "45 seconds", "1 minute, 0 seconds", "62 minutes, 5 seconds". Leading
// zero units are left out; seconds are rounded to the nearest whole one. Nothing for a negative
// or non-finite span, or when the language's words cannot be had.
std::optional<std::string> minutesAndSeconds(double seconds, const std::string& languageTag);

} // namespace platform::formatting
