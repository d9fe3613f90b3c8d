#pragma once

#include "app/core/PreservedPreferences.h"

#include <string>

// The text of the last latency measurement, for the latency-refresh view of the location lists.
class ExploreModel {
public:
    explicit ExploreModel(PreservedPreferences preference = PreservedPreferences());

    // "N/A" without a measurement; otherwise its time in the current locale and time zone as
    // "MMMM dd, yyyy HH:mm" (calendar year, 24-hour clock).
    std::string pingedAtText() const;

private:
    PreservedPreferences preference_;
};
