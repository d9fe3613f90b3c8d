/*
 * Orders location rows by a list of keys. arrangeServers sorts through compareServers, which
 * fetches each key's value from both rows and lets the first difference decide. Values are
 * compared by kind, and texts have two stages: folded, then exact.
 */
#include "app/locations/SortDescriptor.h"

#include "app/locations/LocationSearch.h"
#include "app/locations/ZephBPC.h"

#include <algorithm>
#include <compare>
#include <optional>

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int sign(auto ordering) {
    return ordering < 0 ? -1 : ordering > 0 ? 1 : 0;
}

// The ASCII branch folds without calling LocationSearch. "Paris" and "paris" tie when folded, so
// the exact comparison puts "Paris" first ('P' is 0x50, 'p' 0x70).
int compareTexts(std::string_view a, std::string_view b) {
    int folded = 0;
    if (isAscii(a) && isAscii(b)) {
        const auto n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n && folded == 0; ++i)
            folded = sign(lower(a[i]) <=> lower(b[i]));
        if (folded == 0)
            folded = sign(a.size() <=> b.size());
    } else {
        folded = LocationSearch::folded(a).compare(LocationSearch::folded(b));
        folded = folded < 0 ? -1 : folded > 0 ? 1 : 0;
    }
    return folded != 0 ? folded : sign(a.compare(b));
}

int compareValues(const std::optional<ZephBPC::Server::KeyValueView>& a,
                  const std::optional<ZephBPC::Server::KeyValueView>& b) {
    if (!a || !b)
        return sign(a.has_value() <=> b.has_value());
    // Values of different kinds have no common order, so the variant's index decides; past this
    // line both hold the same alternative.
    if (a->index() != b->index())
        return sign(a->index() <=> b->index());
    if (const auto* text = std::get_if<std::string_view>(&*a))
        return compareTexts(*text, std::get<std::string_view>(*b));
    if (const auto* number = std::get_if<std::int64_t>(&*a))
        return sign(*number <=> std::get<std::int64_t>(*b));
    return sign(std::get<bool>(*a) <=> std::get<bool>(*b));
}

} // namespace

int compareServers(const ZephBPC::Server& a, const ZephBPC::Server& b,
                   const SortDescriptors& descriptors) {
    for (const auto& descriptor : descriptors) {
        const int order = compareValues(a.valueView(descriptor.key), b.valueView(descriptor.key));
        // Negation also moves rows lacking the key: first when ascending, last when descending.
        if (order != 0)
            return descriptor.ascending ? order : -order;
    }
    return 0;
}

void arrangeServers(ZephBPC::Servers& servers, const SortDescriptors& descriptors) {
    if (descriptors.empty())
        return;
    std::stable_sort(servers.begin(), servers.end(), [&](const auto& a, const auto& b) {
        // Null rows go first whatever the direction; two nulls compare equal, as a strict weak
        // ordering requires.
        if (!a || !b)
            return static_cast<bool>(b) && !a;
        return compareServers(*a, *b, descriptors) < 0;
    });
}
