#pragma once

#include <cstddef>
#include <string_view>

namespace platform::codesign {

inline constexpr std::size_t maxPackageVersionLength = 32;

// A package's version: 1 to 4 dot-separated numbers ("4.2.0"), each of at most 9 digits, and at
// most maxPackageVersionLength characters in all.
bool isPackageVersion(std::string_view text);

// Below 0, 0 or above 0 as package version `a` is lower than, equal to or higher than `b`,
// number by number ("4.10" after "4.9"); a missing number counts as 0 ("4.2" equals "4.2.0").
int comparePackageVersions(std::string_view a, std::string_view b);

} // namespace platform::codesign
