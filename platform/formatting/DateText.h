#pragma once

#include <chrono>
#include <string>

namespace platform::formatting {

// A date as people read it in a language (a BCP 47 tag such as "en", "de-AT"): the long date
// ("March 5, 2024", "5. März 2024", "5 mars 2024"), or, for the day before, of or after today,
// the language's word for it, capitalised to stand alone ("Today", "Gestern"). `timeZone` is an
// IANA zone name; the system's zone when empty. The empty text when the date cannot be shown.
std::string relativeLongDate(std::chrono::system_clock::time_point date,
                             const std::string& languageTag, const std::string& timeZone = {});

} // namespace platform::formatting
