#pragma once

#include "app/locations/LocationListModel.h"
#include "app/locations/ZephBPC.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The model of the countries list: loads the countries through the inventory bridge, keeps the
// countries, the countries with all their cities, and the list on show; orders them by name,
// rank or latency; filters them by the filter table and the search text; orders countries and
// cities by measured latency when the per-user ping setting is on; follows favourite changes;
// and turns a connect's error into its alert.
//
// Main thread only: its observers, the bridge's answers and the latency ordering's answers run
// on the main executor. Make it with std::make_shared (its answers hold it weakly).
class CountriesModel : public LocationListModel,
                       public std::enable_shared_from_this<CountriesModel> {
public:
    // An entry of the filter table: whether it is on, its name (for analytics), its predicate
    // text and the condition a row must meet, which is what is evaluated.
    struct FilterStructure {
        bool status = false;
        std::string name;
        std::string filterString;
        LocationSearch::Condition condition;
        friend bool operator==(const FilterStructure&, const FilterStructure&) = default;
    };

    CountriesModel(std::shared_ptr<ZephControl> zeph, std::shared_ptr<ZephBPC> zephBPC,
                   PreservedPreferences preference, std::shared_ptr<EventTracker> eventTracker,
                   Environment environment = {});

    // The p2p entry (key 0) as it is when switched off.
    static FilterStructure p2pFilter();

    const SortDescriptors nameSortDescriptor{{"name", true}};
    const SortDescriptors rankSortDescriptor{{"priority", false}, {"name", true}};
    const SortDescriptors pingSortDescriptor{
        {"latency", true}, {"priority", false}, {"name", true}};
    platform::Observable<bool> searching{false};
    platform::Observable<std::string> searchingValue;
    platform::Observable<std::optional<ZephBPC::Servers>> content;
    platform::Observable<std::optional<ZephBPC::Servers>> contentWithCities;
    platform::Observable<std::optional<ZephBPC::Servers>> countriesContent;
    // Keyed by the filter menu item's tag.
    std::map<std::int64_t, FilterStructure> filterValue{{0, p2pFilter()}};

    // Observes favourites, the ping setting and refresh requests, cleared settings, account
    // switches, reachability and sign-in, on the main executor, for the model's lifetime.
    void registerObservers();
    // enablePing from the setting; the ping order when it is on, else the rank order.
    void refreshSortDescriptors();
    // 1 rank, 2 latency, anything else by name.
    void selectSort(std::int64_t choice);
    // Sets fetching and asks the bridge for the countries. Callers check fetching first.
    void loadCountries();
    // content from the lists, the search text and the active filters.
    void updateContent();
    // "(" + the active filters' predicates joined by " AND " + ")", or "" when none is on.
    std::string filterPredicateString() const;
    // The names of the active filters joined by ", "; "" when none is on.
    std::string activeFilterNames() const;
    // The answer of a connect started from the list (any thread): its alert, on the main queue.
    void handleConnectResult(std::optional<platform::Error> error, ZephBPC::ServerPtr server,
                             bool searching);

private:
    void handleCountriesResult(ZephBPC::Result<ZephBPC::Servers> result);
    void handlePingedCountries(ZephBPC::Servers countries);
    void handlePingedCities(ZephBPC::Servers countries, ZephBPC::Servers cities);
    void enablePingChanged();
    void preferenceCleared();
    void vpnAccountDidChange();
    void networkStateChanged(const platform::Notification& notification);
    // Runs `work` on the model unless it is gone or an account switch came first.
    template <class Work> auto current(Work work);
};
