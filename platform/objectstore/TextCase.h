#pragma once

#include <string>
#include <string_view>

namespace platform::objectstore {

// The text in upper case by Unicode's full case mapping, the same in every process locale
// ("ål" gives "ÅL", "straße" gives "STRASSE"). Text that is not valid UTF-8 is upper-cased in
// its ASCII letters only. Predicates' equalsIgnoringCase compares texts by this mapping.
std::string uppercasedText(std::string_view text);

} // namespace platform::objectstore
