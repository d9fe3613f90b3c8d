#pragma once

#include "app/core/CoreDataService.h"

#include <optional>
#include <string>
#include <vector>

// A filter on "AppNotification" rows: the conjunction of the conditions that are set. Texts are
// compared exactly (no pattern characters), and every value is a bound parameter.
struct AppNotificationPredicate {
    // appVersionFrom <= version and appVersionTo >= version.
    std::optional<double> versionWithin{};
    std::optional<std::string> username{};
    std::optional<std::string> id{};
    std::optional<std::string> type{};
    std::optional<bool> closed{};
    std::optional<bool> seen{};

    // Both filters' conditions (the right-hand one's where both set the same).
    AppNotificationPredicate operator&&(const AppNotificationPredicate& other) const;

    // " WHERE ..." (or nothing), with its bindings appended to `bindings`.
    std::string sql(std::vector<ManagedObjectContext::Value>& bindings) const;
};
