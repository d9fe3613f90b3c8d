#pragma once

#include "app/locations/LocationListModel.h"
#include "app/locations/ZephBPC.h"

#include <memory>
#include <optional>
#include <string>

// The model of one country's cities: the cities it is handed and the country's name, ordered by
// name or by latency, ordered by measured latency when the per-user ping setting is on,
// following favourite changes, and turning a connect's error into its alert.
//
// Main thread only (observers and latency answers run on the main executor). Make it with
// std::make_shared (its answers hold it weakly).
class CitiesControllerModel : public LocationListModel,
                              public std::enable_shared_from_this<CitiesControllerModel> {
public:
    CitiesControllerModel(std::shared_ptr<ZephControl> zeph, std::shared_ptr<ZephBPC> zephBPC,
                          PreservedPreferences preference,
                          std::shared_ptr<EventTracker> eventTracker, Environment environment = {});

    const SortDescriptors nameSortDescriptor{{"name", true}};
    const SortDescriptors pingSortDescriptor{{"latency", true}, {"name", true}};
    platform::Observable<std::optional<ZephBPC::Servers>> content;
    platform::Observable<std::optional<std::string>> countryName;

    // Observes favourites, the ping setting, cleared settings and account switches on the main
    // executor, for the model's lifetime.
    void registerObservers();
    // enablePing from the setting; the ping order when it is on, else the name order.
    void refreshSortDescriptors();
    // Orders content by latency: only with ping on, a list present and no ordering running.
    void pingCities();
    // "app_cities_viewed" {"country": countryName}; nothing without a country name.
    void trackCitiesViewed() const;
    // True when a stored favourite (read now) has the row's id.
    bool isFavorite(const ZephBPC::Server& server) const;
    // The rows of content whose name or code contains the text, ignoring case and diacritics;
    // every row for an empty text.
    ZephBPC::Servers matching(const std::string& text);
    // The answer of a connect started from the list (any thread): its alert, on the main queue.
    void handleConnectResult(std::optional<platform::Error> error, ZephBPC::ServerPtr server,
                             bool searching);

private:
    void enablePingChanged();
    void preferenceCleared();
    void vpnAccountDidChange();
};
