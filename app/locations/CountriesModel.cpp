#include "app/locations/CountriesModel.h"

#include "app/account/SwitchAccountModel.h"
#include "app/core/EventTracker.h"
#include "app/core/MainQueue.h"
#include "app/core/Networking.h"
#include "app/core/User.h"
#include "app/locations/ConnectErrorAlert.h"
#include "app/locations/ContentUpdateDelegate.h"
#include "app/locations/LocationNotifications.h"
#include "app/locations/ZephBPCServer.h"
#include "app/ui/settings/LocationAlerts.h"
#include "platform/dispatch/Executor.h"

#include <chrono>

namespace {

// Each country followed by its cities.
ZephBPC::Servers withCities(const ZephBPC::Servers& countries) {
    ZephBPC::Servers rows;
    for (const auto& country : countries) {
        rows.push_back(country);
        if (country && country->servers)
            rows.insert(rows.end(), country->servers->begin(), country->servers->end());
    }
    return rows;
}

// The cities of the countries, country by country.
ZephBPC::Servers citiesOf(const ZephBPC::Servers& countries) {
    ZephBPC::Servers cities;
    for (const auto& country : countries)
        if (country && country->servers)
            cities.insert(cities.end(), country->servers->begin(), country->servers->end());
    return cities;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

} // namespace

CountriesModel::CountriesModel(std::shared_ptr<ZephControl> zeph,
                               std::shared_ptr<ZephBPC> zephBPC, PreservedPreferences preference,
                               std::shared_ptr<EventTracker> eventTracker,
                               Environment environment)
    : zephBPC(std::move(zephBPC)), zeph(std::move(zeph)), preference(std::move(preference)),
      eventTracker(std::move(eventTracker)),
      mainQueue_(environment.mainQueue ? std::move(environment.mainQueue)
                                       : MainQueue::executor()),
      alerts_(std::move(environment.alerts)),
      center_(environment.notificationCenter ? environment.notificationCenter
                                             : &platform::NotificationCenter::defaultCenter()),
      ping_(this->zephBPC, mainQueue_, environment.ordering) {
    enablePing.set(this->preference.enablePing());
    sortDescriptors.set(enablePing.get() ? pingSortDescriptor : rankSortDescriptor);
}

CountriesModel::FilterStructure CountriesModel::p2pFilter() {
    return {false, "p2p", "p2p == true", {"p2p", true}};
}

template <class Work> auto CountriesModel::current(Work work) {
    return [weak = weak_from_this(), generation = generation_,
            work = std::move(work)](auto&&... arguments) mutable {
        auto self = weak.lock();
        if (!self || self->generation_ != generation)
            return;
        work(*self, std::forward<decltype(arguments)>(arguments)...);
    };
}

void CountriesModel::registerObservers() {
    auto on = [this](const char* name, void (*handler)(CountriesModel&,
                                                         const platform::Notification&)) {
        observers_.push_back(center_->addObserver(
            name,
            [weak = weak_from_this(), handler](const platform::Notification& notification) {
                if (auto self = weak.lock())
                    handler(*self, notification);
            },
            mainQueue_.get()));
    };
    on(ZephBPC::favoritesUpdatedNotification,
       [](CountriesModel& self, const platform::Notification& n) { self.favoritesChanged(n); });
    on(enablePingChangedNotification,
       [](CountriesModel& self, const platform::Notification&) { self.enablePingChanged(); });
    on(refreshPingValuesNotification,
       [](CountriesModel& self, const platform::Notification&) { self.enablePingChanged(); });
    on(PreservedPreferences::preferencesRefreshedNotification,
       [](CountriesModel& self, const platform::Notification&) { self.preferenceCleared(); });
    on(vpnAccountDidChangeNotification,
       [](CountriesModel& self, const platform::Notification&) { self.vpnAccountDidChange(); });
    on(Networking::reachabilityChangedNotification,
       [](CountriesModel& self, const platform::Notification& n) { self.networkStateChanged(n); });
    on(User::loggedInChangedNotification, [](CountriesModel& self, const platform::Notification&) {
        self.filterValue[0] = p2pFilter();
    });
}

void CountriesModel::refreshSortDescriptors() {
    enablePing.set(preference.enablePing());
    sortDescriptors.set(enablePing.get() ? pingSortDescriptor : rankSortDescriptor);
}

void CountriesModel::selectSort(std::int64_t choice) {
    sortDescriptors.set(choice == 1   ? rankSortDescriptor
                        : choice == 2 ? pingSortDescriptor
                                      : nameSortDescriptor);
}

void CountriesModel::loadCountries() {
    fetching.set(true);
    zephBPC->getCountriesByProtocol(
        current([](CountriesModel& self, ZephBPC::Result<ZephBPC::Servers> result) {
            // The bridge answers on the main queue; an answer it gives before the call returns
            // is handled there too, after it.
            self.mainQueue_->post(self.current(
                [result = std::move(result)](CountriesModel& model) mutable {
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

void CountriesModel::updateContent() {
    LocationSearch::Conditions conditions;
    for (const auto& [tag, filter] : filterValue)
        if (filter.status)
            conditions.push_back(filter.condition);
    const bool filtering = filterPredicateString().size() >= 2;
    const std::string& text = searchingValue.get();

    if (text.empty()) {
        const auto& countries = countriesContent.get();
        if (!filtering || !countries)
            content.set(countries);
        else
            content.set(LocationSearch::filtered(*countries, conditions));
        return;
    }
    const auto& rows = contentWithCities.get();
    if (!rows) {
        content.set(std::nullopt);
        return;
    }
    if (!search_.isIndexed(*rows))
        search_.index(*rows);
    content.set(search_.matching(text, filtering ? conditions : LocationSearch::Conditions{}));
}

void CountriesModel::handleCountriesResult(ZephBPC::Result<ZephBPC::Servers> result) {
    if (!result) {
        fetching.set(false);
        return;
    }
    auto countries = std::move(result).value();
    countriesContent.set(countries);
    if (preference.enablePing()) {
        ping_.pingCountries(countries, current([](CountriesModel& self, ZephBPC::Servers ordered) {
                                self.handlePingedCountries(std::move(ordered));
                            }));
        return;
    }
    contentWithCities.set(withCities(countries));
    fetching.set(false);
    content.set(searching.get() ? contentWithCities.get() : countriesContent.get());
    updateContent();
}

void CountriesModel::handlePingedCountries(ZephBPC::Servers countries) {
    countriesContent.set(countries);
    if (!searching.get()) {
        content.set(countriesContent.get());
        updateContent();
    }
    ping_.pingCities(citiesOf(countries),
                     current([countries](CountriesModel& self, ZephBPC::Servers cities) {
                         self.handlePingedCities(countries, std::move(cities));
                     }));
}

void CountriesModel::handlePingedCities(ZephBPC::Servers countries, ZephBPC::Servers cities) {
    countries.insert(countries.end(), cities.begin(), cities.end());
    fetching.set(false);
    contentWithCities.set(std::move(countries));
    if (searching.get()) {
        content.set(contentWithCities.get());
        updateContent();
    }
    preference.setPingedAt(std::chrono::system_clock::now());
    center_->post(pingedAtChangedNotification);
}

void CountriesModel::favoritesChanged(const platform::Notification& notification) {
    const auto* update = notification.objectAs<ZephBPC::FavoritesUpdate>();
    if (!update || !update->object || !content.get())
        return;
    for (const auto& row : *content.get()) {
        if (row && row->id == update->object->id) {
            row->favorite = update->added;
            if (delegate)
                delegate->reloadRow(row->id);
            return;
        }
    }
}

void CountriesModel::enablePingChanged() {
    refreshSortDescriptors();
    if (!fetching.get())
        loadCountries();
}

void CountriesModel::preferenceCleared() {
    refreshSortDescriptors();
    if (const auto& rows = content.get()) {
        for (const auto& row : *rows) {
            if (!row)
                continue;
            row->favorite = false;
            if (row->servers)
                for (const auto& city : *row->servers)
                    if (city)
                        city->favorite = false;
        }
    }
    reloadContent();
}

void CountriesModel::vpnAccountDidChange() {
    ++generation_; // a load or ordering still running is forgotten
    fetching.set(false);
    reloadContent();
    filterValue[0] = p2pFilter();
}

void CountriesModel::networkStateChanged(const platform::Notification& notification) {
    const auto* payload = notification.objectAs<Networking::ReachabilityPayload>();
    if (!payload)
        return;
    if (const auto reachable = payload->find("reachable");
        reachable != payload->end() && reachable->second)
        reloadContent();
}

void CountriesModel::reloadContent() const {
    if (delegate)
        delegate->reloadContent();
}

void CountriesModel::handleConnectResult(std::optional<platform::Error> error,
                                         ZephBPC::ServerPtr server, bool searching) {
    mainQueue_->post([weak = weak_from_this(), error = std::move(error),
                      server = std::move(server), searching] {
        auto self = weak.lock();
        if (self && self->alerts_)
            showConnectErrorAlert(*self->alerts_, error, self->zeph, server, ConnectVia::Country,
                                  searching);
    });
}
