/*
 * Keeps one country's city rows ordered and searchable, and reacts to changes of favourites,
 * settings and account. `content` is the shared state: latency ordering replaces it, favourite
 * changes are applied to it, and searches read it. `fetching` admits one ordering at a time, while
 * `generation_` tells a current answer from one begun before an account switch.
 * `registerObservers` has to be called on the finished shared object, as it relies on
 * `weak_from_this`.
 */
#include "app/locations/CitiesControllerModel.h"

#include "app/core/EventTracker.h"
#include "app/core/LocationServer.h"
#include "app/core/VPNAccount.h"
#include "app/locations/LocationNotifications.h"
#include "app/locations/LocationRows.h"
#include "app/locations/ZephBPC.h"

#include <algorithm>

CitiesControllerModel::CitiesControllerModel(std::shared_ptr<ZephControl> zeph,
                                             std::shared_ptr<ZephBPC> zephBPC,
                                             PreservedPreferences preference,
                                             std::shared_ptr<EventTracker> eventTracker,
                                             Environment environment)
    : LocationListModel(std::move(zeph), std::move(zephBPC), std::move(preference),
                        std::move(eventTracker), std::move(environment)) {
    // The two descriptor members are already initialised when the body runs, so they can be passed
    // on here.
    refreshSortDescriptors();
}

void CitiesControllerModel::registerObservers() {
    observe<CitiesControllerModel>(
        weak_from_this(),
        {
            {ZephBPC::favoritesUpdatedNotification,
             [](CitiesControllerModel& self, const platform::Notification& n) {
                 // `applyFavoriteUpdate` works on the rows held now, and its result tells
                 // `reloadRow` what to redraw.
                 self.reloadRow(locationrows::applyFavoriteUpdate(self.content.get(), n));
             }},
            {enablePingChangedNotification,
             [](CitiesControllerModel& self, const platform::Notification&) {
                 self.enablePingChanged();
             }},
            {PreservedPreferences::preferencesRefreshedNotification,
             [](CitiesControllerModel& self, const platform::Notification&) {
                 self.preferenceCleared();
             }},
            {vpnAccountDidChangeNotification,
             [](CitiesControllerModel& self, const platform::Notification&) {
                 self.vpnAccountDidChange();
             }},
        });
}

void CitiesControllerModel::refreshSortDescriptors() {
    LocationListModel::refreshSortDescriptors(pingSortDescriptor, nameSortDescriptor);
}

void CitiesControllerModel::pingCities() {
    // A call made while an ordering runs is dropped, not queued.
    if (!preference.enablePing() || fetching.get() || !content.get())
        return;
    fetching.set(true);
    ping_.pingCities(*content.get(),
                     [weak = weak_from_this(), generation = generation_](ZephBPC::Servers rows) {
                         auto self = weak.lock();
                         // An outdated answer leaves `fetching` alone too: the account switch has
                         // already cleared it and may have begun a new ordering that now owns the
                         // flag.
                         if (!self || self->generation_ != generation)
                             return;
                         // The rows go in before the flag drops, so whoever sees `fetching` turn
                         // false finds the ordered list.
                         self->content.set(std::move(rows));
                         self->fetching.set(false);
                     });
}

void CitiesControllerModel::trackCitiesViewed() const {
    if (const auto& name = countryName.get(); name && eventTracker)
        eventTracker->track(EventTracker::Event::citiesViewed,
                            EventTracker::Properties{{"country", *name}});
}

bool CitiesControllerModel::isFavorite(const ZephBPC::Server& server) const {
    const auto favorites = preference.favorites();
    // Null entries among the stored favourites are skipped.
    return std::any_of(favorites.begin(), favorites.end(),
                       [&](const auto& favorite) { return favorite && favorite->id == server.id; });
}

ZephBPC::Servers CitiesControllerModel::matching(const std::string& text) {
    const auto& rows = content.get();
    if (!rows)
        return {};
    if (text.empty())
        return *rows;
    // The index is built on demand and reused while it still fits the rows, so typing more text
    // does not rebuild it each time.
    if (!search_.isIndexed(*rows))
        search_.index(*rows);
    return search_.matching(text, {});
}

void CitiesControllerModel::handleConnectResult(std::optional<platform::Error> error,
                                                ZephBPC::ServerPtr server, bool searching) {
    postConnectError(std::move(error), std::move(server), ConnectVia::City, searching);
}

void CitiesControllerModel::enablePingChanged() {
    // With the setting turned off, `pingCities` returns at once: the descriptors change, but the
    // rows in `content` stay as they are.
    refreshSortDescriptors();
    pingCities();
}

void CitiesControllerModel::preferenceCleared() {
    refreshSortDescriptors();
    // Comes before the redraw, so the list is drawn from the updated rows.
    locationrows::clearFavorites(content.get());
    reloadContent();
}

void CitiesControllerModel::vpnAccountDidChange() {
    ++generation_; // an ordering still running is forgotten
    // Has to be cleared before `pingCities` below, which would otherwise return early; the
    // forgotten answer will not clear it.
    fetching.set(false);
    refreshSortDescriptors();
    pingCities();
}
