/*
 * Checks the form of dotted package versions and orders them. The parsing step in the comparison
 * does no checks of its own, so both texts must already have passed isPackageVersion.
 */
#include "platform/codesign/PackageVersion.h"

#include <algorithm>
#include <vector>

namespace platform::codesign {

namespace {

// The numbers of a package version, in order.
std::vector<long> numbers(std::string_view text) {
    // Nine digits at most keep each number at or below 999999999, which fits even a 32-bit long.
    std::vector<long> result;
    long value = 0;
    for (const char c : text) {
        if (c == '.') {
            result.push_back(value);
            value = 0;
        } else {
            value = value * 10 + (c - '0');
        }
    }
    result.push_back(value);
    return result;
}

} // namespace

bool isPackageVersion(std::string_view text) {
    if (text.empty() || text.size() > maxPackageVersionLength)
        return false;
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        // Without a further dot, find gives npos and min turns it into the end of the text. "4."
        // therefore leaves an empty last part, which is refused.
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const auto part = text.substr(start, dot - start);
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        if (++parts > 4)
            return false;
        if (dot == text.size())
            return true;
        start = dot + 1;
    }
}

int comparePackageVersions(std::string_view a, std::string_view b) {
    const auto left = numbers(a);
    const auto right = numbers(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        // "4.2" against "4.2.0" compares 4 with 4, 2 with 2 and then the filled-in 0 with 0, so
        // the result is 0.
        const long x = i < left.size() ? left[i] : 0;
        const long y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace platform::codesign
