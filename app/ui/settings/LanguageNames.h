#pragma once

#include <optional>
#include <string>

// Names of a localisation code ("de", "pt-BR") from the system's locale data.
namespace languagenames {

// In English, with the region when the code names one ("Portuguese (Brazil)"); nothing for a
// code the locale data does not know.
std::optional<std::string> englishName(const std::string& code);
// The language alone, in that language ("Deutsch"); nothing when unknown.
std::optional<std::string> nativeLanguageName(const std::string& code);
// The code's whole name, region included, in its own language ("português (Brasil)").
std::optional<std::string> nameInItself(const std::string& code);

} // namespace languagenames
