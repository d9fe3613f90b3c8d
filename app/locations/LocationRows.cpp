/*
 * Flattens countries into row lists and keeps the favourite marks on rows current. Lists hold
 * pointers to rows, so a mark set through one list shows in each list that holds the same object.
 */
#include "app/locations/LocationRows.h"

#include "app/core/LocationServer.h"
#include "app/locations/ZephBPC.h"

#include <algorithm>

namespace locationrows {

ZephBPC::Servers withCities(const ZephBPC::Servers& countries) {
    ZephBPC::Servers rows;
    for (const auto& country : countries) {
        // The country goes in even when it is null or has no cities: A with a1 and a2, then B with
        // none, gives A, a1, a2, B.
        rows.push_back(country);
        if (country && country->servers)
            rows.insert(rows.end(), country->servers->begin(), country->servers->end());
    }
    return rows;
}

ZephBPC::Servers citiesOf(const ZephBPC::Servers& countries) {
    ZephBPC::Servers cities;
    for (const auto& country : countries)
        if (country && country->servers)
            cities.insert(cities.end(), country->servers->begin(), country->servers->end());
    return cities;
}

ZephBPC::ServerPtr applyFavoriteUpdate(const std::optional<ZephBPC::Servers>& rows,
                                       const platform::Notification& notification) {
    const auto* update = notification.objectAs<ZephBPC::FavoritesUpdate>();
    if (!update || !update->object || !rows)
        return nullptr;
    // Only the listed rows are compared, not the cities nested under a country, so a city is found
    // only where it is a row itself.
    const auto& id = update->object->id;
    for (const auto& row : *rows) {
        if (row && row->id == id) {
            // The mark follows the stored list, not "Added": a refresh of a favourite posts
            // Added false too.
            row->favorite =
                std::any_of(update->list.begin(), update->list.end(),
                            [&](const auto& favorite) { return favorite && favorite->id == id; });
            return row;
        }
    }
    return nullptr;
}

void clearFavorites(const std::optional<ZephBPC::Servers>& rows) {
    if (!rows)
        return;
    for (const auto& row : *rows) {
        if (!row)
            continue;
        row->favorite = false;
        // Cities are reached through their country, so a list of countries alone is enough to
        // clear both levels.
        if (row->servers)
            for (const auto& city : *row->servers)
                if (city)
                    city->favorite = false;
    }
}

} // namespace locationrows
