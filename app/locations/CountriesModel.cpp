/*
 * Loads the countries, optionally orders them and their cities by latency, and derives the rows to
 * show from the filters and the search text. `loadCountries` leads to `handleCountriesResult`;
 * with ping on, the path continues through `handlePingedCountries` and `handlePingedCities`.
 * `countriesContent` and `contentWithCities` hold the full lists, and `updateContent` computes
 * `content` from one of them. Asynchronous steps are wrapped by `current`, which drops answers
 * that outlive the model or an account switch.
 */
#include "app/locations/CountriesModel.h"

#include "app/core/EventTracker.h"
#include "app/core/LocationServer.h"
#include "app/core/VPNAccount.h"
#include "app/core/Networking.h"
#include "app/core/User.h"
#include "app/locations/LocationNotifications.h"
#include "app/locations/LocationRows.h"
#include "app/locations/ZephBPC.h"

#include <chrono>

namespace {

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const auto& part : parts) {
        // Tests the text built so far, not the position, so empty leading parts add no separator:
        // "", "a", "b" with ", " gives "a, b".
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

} // namespace

CountriesModel::CountriesModel(std::shared_ptr<ZephControl> zeph, std::shared_ptr<ZephBPC> zephBPC,
                               PreservedPreferences preference,
                               std::shared_ptr<EventTracker> eventTracker, Environment environment)
    : LocationListModel(std::move(zeph), std::move(zephBPC), std::move(preference),
                        std::move(eventTracker), std::move(environment)) {
    refreshSortDescriptors();
}

CountriesModel::FilterStructure CountriesModel::p2pFilter() {
    return {false, "p2p", "p2p == true", {"p2p", true}};
}

// Wraps a callback so that it runs only while the model lives and its generation is unchanged.
// Work wrapped at generation 3 is dropped once an account switch has made it 4. The return type is
// deduced, so this definition has to stand above its first use in `loadCountries`.
template <class Work> auto CountriesModel::current(Work work) {
    return [weak = weak_from_this(), generation = generation_,
            work = std::move(work)](auto&&... arguments) mutable {
        // The locked pointer keeps the model alive until the work has returned.
        auto self = weak.lock();
        if (!self || self->generation_ != generation)
            return;
        work(*self, std::forward<decltype(arguments)>(arguments)...);
    };
}

void CountriesModel::registerObservers() {
    observe<CountriesModel>(
        weak_from_this(),
        {
            {ZephBPC::favoritesUpdatedNotification,
             [](CountriesModel& self, const platform::Notification& n) {
                 self.reloadRow(locationrows::applyFavoriteUpdate(self.content.get(), n));
             }},
            {enablePingChangedNotification,
             [](CountriesModel& self, const platform::Notification&) { self.enablePingChanged(); }},
            {refreshPingValuesNotification,
             [](CountriesModel& self, const platform::Notification&) { self.enablePingChanged(); }},
            {PreservedPreferences::preferencesRefreshedNotification,
             [](CountriesModel& self, const platform::Notification&) { self.preferenceCleared(); }},
            {vpnAccountDidChangeNotification,
             [](CountriesModel& self, const platform::Notification&) {
                 self.vpnAccountDidChange();
             }},
            {Networking::reachabilityChangedNotification,
             [](CountriesModel& self, const platform::Notification& n) {
                 self.networkStateChanged(n);
             }},
            {User::loggedInChangedNotification,
             [](CountriesModel& self, const platform::Notification&) {
                 // A change of login puts entry 0 back to its initial state, switched off.
                 self.filterValue[0] = p2pFilter();
             }},
        });
}

void CountriesModel::refreshSortDescriptors() {
    LocationListModel::refreshSortDescriptors(pingSortDescriptor, rankSortDescriptor);
}

void CountriesModel::selectSort(std::int64_t choice) {
    // Any choice other than 1 or 2 means the name order. This sets the descriptors only and leaves
    // the stored ping setting alone.
    sortDescriptors.set(choice == 1   ? rankSortDescriptor
                        : choice == 2 ? pingSortDescriptor
                                      : nameSortDescriptor);
}

void CountriesModel::loadCountries() {
    // Stays set across all stages of a load. It is cleared on a failed result, after the cities
    // are joined without ping, after the last ordering with ping, or by an account switch.
    fetching.set(true);
    zephBPC->getCountriesByProtocol(
        current([](CountriesModel& self, ZephBPC::Result<ZephBPC::Servers> result) {
            // The bridge answers on the main queue; an answer it gives before the call returns
            // is handled there too, after it.
            self.mainQueue_->post(
                self.current([result = std::move(result)](CountriesModel& model) mutable {
                    model.handleCountriesResult(std::move(result));
                }));
        }));
}

std::string CountriesModel::filterPredicateString() const {
    std::vector<std::string> active;
    for (const auto& [tag, filter] : filterValue)
        if (filter.status)
            active.push_back(filter.filterString);
    const std::string text = joined(active, " AND ");
    // Active filters "a == 1" and "b == 1" give "(a == 1 AND b == 1)"; with none active the result
    // is empty, without brackets. `updateContent` relies on that to tell whether it has to filter.
    return text.size() < 2 ? std::string() : "(" + text + ")";
}

std::string CountriesModel::activeFilterNames() const {
    std::vector<std::string> names;
    for (const auto& [tag, filter] : filterValue)
        if (filter.status)
            names.push_back(filter.name);
    const std::string text = joined(names, ", ");
    return text.size() < 2 ? std::string() : text;
}

// Recomputes `content` from the full lists, so dropping a filter or clearing the text brings the
// hidden rows back. Without text the source is the countries alone; with text it is the list that
// includes cities, so a search can find both.
void CountriesModel::updateContent() {
    LocationSearch::Conditions conditions;
    for (const auto& [tag, filter] : filterValue)
        if (filter.status)
            conditions.push_back(filter.condition);
    const bool filtering = filterPredicateString().size() >= 2;
    const std::string& text = searchingValue.get();

    if (text.empty()) {
        // No list loaded yet passes through as no content, whatever the filters say.
        const auto& countries = countriesContent.get();
        if (!filtering || !countries)
            content.set(countries);
        else
            content.set(LocationSearch::filtered(*countries, conditions));
        return;
    }
    const auto& rows = contentWithCities.get();
    if (!rows) {
        // A search before the joined list exists shows no content instead of keeping rows that do
        // not belong to the text.
        content.set(std::nullopt);
        return;
    }
    if (!search_.isIndexed(*rows))
        search_.index(*rows);
    content.set(search_.matching(text, filtering ? conditions : LocationSearch::Conditions{}));
}

void CountriesModel::handleCountriesResult(ZephBPC::Result<ZephBPC::Servers> result) {
    // A failed load ends here with the earlier lists untouched, so the screen keeps what it had.
    if (!result) {
        fetching.set(false);
        return;
    }
    auto countries = std::move(result).value();
    countriesContent.set(countries);
    // The setting is read when the answer arrives, not when the load began. In this branch
    // `fetching` stays set and `contentWithCities` keeps its earlier value until the cities have
    // been ordered too.
    if (preference.enablePing()) {
        ping_.pingCountries(countries, current([](CountriesModel& self, ZephBPC::Servers ordered) {
                                self.handlePingedCountries(std::move(ordered));
                            }));
        return;
    }
    contentWithCities.set(locationrows::withCities(countries));
    fetching.set(false);
    content.set(searching.get() ? contentWithCities.get() : countriesContent.get());
    updateContent();
}

void CountriesModel::handlePingedCountries(ZephBPC::Servers countries) {
    countriesContent.set(countries);
    // The ordered countries are shown at once, while the cities are still being measured. During a
    // search the display waits for `handlePingedCities`, since the rows it searches are not
    // renewed until then.
    if (!searching.get()) {
        content.set(countriesContent.get());
        updateContent();
    }
    // The callback keeps its own copy of the ordered countries, to be joined with the cities when
    // their answer comes.
    ping_.pingCities(locationrows::citiesOf(countries),
                     current([countries](CountriesModel& self, ZephBPC::Servers cities) {
                         self.handlePingedCities(countries, std::move(cities));
                     }));
}

void CountriesModel::handlePingedCities(ZephBPC::Servers countries, ZephBPC::Servers cities) {
    // Countries come first, then the cities, each group in its own latency order: 3 countries and
    // 10 cities make 13 rows, with the cities from index 3 on.
    countries.insert(countries.end(), cities.begin(), cities.end());
    fetching.set(false);
    contentWithCities.set(std::move(countries));
    if (searching.get()) {
        content.set(contentWithCities.get());
        updateContent();
    }
    // Reached only after both orderings have finished. The time is stored before the notification
    // goes out, so an observer that reads it gets the new one.
    preference.setPingedAt(std::chrono::system_clock::now());
    center_->post(pingedAtChangedNotification);
}

void CountriesModel::enablePingChanged() {
    refreshSortDescriptors();
    // A load under way is not restarted; it still follows the change if its countries have not
    // arrived yet.
    if (!fetching.get())
        loadCountries();
}

void CountriesModel::preferenceCleared() {
    refreshSortDescriptors();
    // Works on the displayed rows, which may be absent before the first load, and comes before the
    // redraw so that the list shows the result.
    locationrows::clearFavorites(content.get());
    reloadContent();
}

void CountriesModel::vpnAccountDidChange() {
    ++generation_; // a load or ordering still running is forgotten
    // The forgotten answers return before reaching the code that clears the flag, and a flag left
    // set would make `enablePingChanged` skip its load.
    fetching.set(false);
    reloadContent();
    filterValue[0] = p2pFilter();
}

void CountriesModel::networkStateChanged(const platform::Notification& notification) {
    const auto* payload = notification.objectAs<Networking::ReachabilityPayload>();
    if (!payload)
        return;
    // Redraws only when the network is reported reachable; a missing entry or a loss of connection
    // changes nothing.
    if (const auto reachable = payload->find("reachable");
        reachable != payload->end() && reachable->second)
        reloadContent();
}

void CountriesModel::handleConnectResult(std::optional<platform::Error> error,
                                         ZephBPC::ServerPtr server, bool searching) {
    postConnectError(std::move(error), std::move(server), ConnectVia::Country, searching);
}
