#pragma once

#include "app/locations/ZephBPC.h"
#include "platform/notifications/NotificationCenter.h"

#include <memory>
#include <optional>

// What the location list models do alike with their rows.
namespace locationrows {

// Each country followed by its cities.
ZephBPC::Servers withCities(const ZephBPC::Servers& countries);
// The cities of the countries, country by country.
ZephBPC::Servers citiesOf(const ZephBPC::Servers& countries);

// A "FavoritesUpdated" notification applied to the rows: the first row with the notified row's
// id is marked when the notified favourites list holds that id, unmarked otherwise, and is
// answered; nothing (null) for a notification without its update, or a row not on show.
ZephBPC::ServerPtr applyFavoriteUpdate(const std::optional<ZephBPC::Servers>& rows,
                                       const platform::Notification& notification);

// Unmarks every row and every city of every row.
void clearFavorites(const std::optional<ZephBPC::Servers>& rows);

} // namespace locationrows
