/*
 * Turns the inventory library's answers into location rows and carries their flags and latencies
 * over to the stored favourites, recents, recommended server and last connection. A country query
 * runs through handleCountriesResponse, which builds each country row and its city rows against
 * one reading of the stores. For a latency ordering, rows are first converted to library objects,
 * and the ordering's answer is later matched back to the rows by id in applyPings. Both paths do
 * their store work inside one LocationUpdates::perform and call the completion after it, so the
 * caller's code does not run while the update is held.
 */
#include "app/locations/ZephBPC.h"

#include "app/core/AppPreferences.h"
#include "app/core/ErrorSender.h"
#include "app/core/EventTracker.h"
#include "app/core/LocationServer.h"
#include "app/core/LocationUpdates.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/locations/ZephBPCManagerAdapter.h"

#include "ZephBPC/records/ZephException.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

using zephcore::ZephCity;
using zephcore::ZephCountry;
using zephcore::ZephDatacenters;

namespace {

// The given collaborator, or a new default one.
template <class T> std::shared_ptr<T> orMake(std::shared_ptr<T> given) {
    return given ? std::move(given) : std::make_shared<T>();
}

// Returns the first match as the list's own object, not a copy: a change made through the result
// is seen by whoever holds the list. Null entries are skipped.
ZephBPC::ServerPtr findById(const ZephBPC::Servers& servers, std::string_view id) {
    for (const auto& server : servers)
        if (server && server->id == id)
            return server;
    return nullptr;
}

// The application error of a library exception: its domain ("ZephBPCError" when it has none),
// code and message (the platform's generic text when it has none).
platform::Error errorOf(const zephbpc::BaseException& exception) {
    const std::string domain = exception.errorDomain.value_or(ZephBPC::zephBPCErrorDomain);
    std::string message =
        exception.errorMessage.value_or("The operation couldn\u2019t be completed. (" + domain +
                                        " error " + std::to_string(exception.errorCode) + ".)");
    return platform::Error(domain, exception.errorCode, std::move(message));
}

// A single-item query's outcome: the item whenever there is one, else the exception's error,
// else the query's own failure.
template <class T>
ZephBPC::Result<std::shared_ptr<T>> makeError(std::shared_ptr<T> item,
                                              const zephbpc::ZephExceptionPtr& exception,
                                              const char* failureText, std::int64_t failureCode) {
    if (item)
        return item;
    if (exception)
        return errorOf(*exception);
    return platform::Error(ZephBPC::velmoraErrorDomain, failureCode, failureText);
}

std::vector<ZephBPC::DataCenter>
dataCentersOf(const std::vector<std::shared_ptr<ZephDatacenters>>& dataCenters) {
    std::vector<ZephBPC::DataCenter> converted;
    // Null entries are dropped, so the result can be shorter than the source.
    converted.reserve(dataCenters.size());
    for (const auto& dataCenter : dataCenters)
        if (dataCenter)
            converted.push_back({dataCenter->dataCenterId, dataCenter->latency, dataCenter->ip,
                                 dataCenter->hostname});
    return converted;
}

std::vector<std::shared_ptr<ZephDatacenters>>
coreDataCentersOf(const std::optional<std::vector<ZephBPC::DataCenter>>& dataCenters) {
    std::vector<std::shared_ptr<ZephDatacenters>> converted;
    if (!dataCenters)
        return converted;
    for (const auto& dataCenter : *dataCenters) {
        auto core = std::make_shared<ZephDatacenters>();
        core->dataCenterId = dataCenter.id;
        core->ip = dataCenter.ip;
        core->latency = dataCenter.latency;
        core->hostname = dataCenter.hostname;
        converted.push_back(std::move(core));
    }
    return converted;
}

// The keyOf overloads must give the same text that makeCountryServer and makeCityServer use as row
// ids, because applyPings finds rows by it. A country without a slug has no key and matches
// nothing.
std::optional<std::string> keyOf(const ZephCountry& country) {
    return country.country;
}

std::optional<std::string> keyOf(const ZephCity& city) {
    return std::to_string(city.cityId);
}

} // namespace

// The recommended server and the last connection, read once per load, written back where a
// row of theirs is made.
struct ZephBPC::StoredCopies {
    // Must stay the first member: the initialisers of the two below read through it, and members
    // are initialised in declaration order. It is a reference, so this object may not outlive the
    // preferences.
    const AppPreferences& appPreference;
    ServerPtr recommendedServer = appPreference.recommendedServer();
    std::optional<AppPreferences::LastConnection> lastConnection = appPreference.lastConnection();

    // Called once for each finished row, cities before their country. Matching is by id alone, and
    // a store is written only on a match, so most rows cost two comparisons.
    void refresh(const Server& row) {
        if (recommendedServer && recommendedServer->id == row.id) {
            recommendedServer->favorite = row.favorite;
            recommendedServer->latency = row.latency;
            recommendedServer->p2p = row.p2p;
            appPreference.setRecommendedServer(recommendedServer);
        }
        // The latency is left out here, unlike for the recommended server; the last connection
        // gets its latency in applyPings.
        if (lastConnection && lastConnection->server && lastConnection->server->id == row.id) {
            lastConnection->server->p2p = row.p2p;
            lastConnection->server->favorite = row.favorite;
            appPreference.setLastConnection(lastConnection);
        }
    }
};

// Inside the initialisers the bare names mean the parameters, which hide the members of the same
// name. Each parameter is moved from once, so a body added here should use this-> to reach the
// members.
ZephBPC::ZephBPC(std::shared_ptr<ZephBPCManagerProtocol> zephBPCManager,
                 std::shared_ptr<ErrorSender> errorSender,
                 std::shared_ptr<EventTracker> eventTracker, std::shared_ptr<const User> user,
                 std::shared_ptr<const PreservedPreferences> preservedPreference,
                 std::shared_ptr<const AppPreferences> appPreference)
    : zephBPCManager(zephBPCManager ? std::move(zephBPCManager)
                                    : std::make_shared<ZephBPCManagerAdapter>(nullptr)),
      errorSender(orMake(std::move(errorSender))), eventTracker(orMake(std::move(eventTracker))),
      user(orMake(std::move(user))), preservedPreference(orMake(std::move(preservedPreference))),
      appPreference(orMake(std::move(appPreference))) {}

ZephBPC::~ZephBPC() = default;

void ZephBPC::getCountriesByProtocol(CountriesCompletion completion) {
    auto protocol = std::make_shared<zephcore::ZephProtocol>();
    protocol->protocol = countriesProtocol;
    // Started before the query is sent, since a manager may answer before the call returns and
    // handleCountriesResponse then tracks this same event.
    eventTracker->tracker->startTimer(
        std::string(EventTracker::name(EventTracker::Event::locationLoadTime)));
    // The answer may come after this bridge is gone: it is handled by a copy.
    auto bridge = std::make_shared<ZephBPC>(*this);
    // The copy holds the same collaborators through its shared pointers, so the answer is reported
    // to the same tracker and written to the same stores as if this bridge had handled it.
    zephBPCManager->getCountriesByProtocol(
        protocol, [bridge, completion = std::move(completion)](
                      std::optional<std::vector<std::shared_ptr<ZephCountry>>> countries,
                      zephbpc::ZephExceptionPtr exception) {
            bridge->handleCountriesResponse(std::move(countries), exception, completion);
        });
}

void ZephBPC::handleCountriesResponse(
    std::optional<std::vector<std::shared_ptr<ZephCountry>>> countries,
    const std::shared_ptr<zephbpc::ZephException>& exception,
    const CountriesCompletion& completion) {
    // The missing list alone marks a failure. An empty list is a success that completes with no
    // rows, and an exception that comes along with a list is ignored.
    if (!countries) {
        const platform::Error error =
            exception ? errorOf(*exception)
                      : platform::Error(velmoraErrorDomain, noCountriesCode, noCountriesMessage);
        errorSender->capture(error);
        completion(error);
        return;
    }
    Servers rows;
    rows.reserve(countries->size());
    // Reading the favourites, marking the rows and writing the stored copies form one update;
    // split up, a favourite changed by another thread in between could leave rows and stores
    // disagreeing.
    LocationUpdates::perform([&] {
        const auto localCountries = loadLocalCountries();
        // Read after loadLocalCountries, which may itself rewrite the favourites with the bundle's
        // p2p flags.
        const auto favorites = preservedPreference->favorites();
        StoredCopies copies{*appPreference};
        for (const auto& country : *countries)
            if (country)
                if (auto row = makeCountryServer(*country, favorites, copies, localCountries))
                    rows.push_back(std::move(row));
    });
    // Reached only on success; the failure branch returns without tracking the load time.
    eventTracker->track(
        EventTracker::Event::locationLoadTime,
        EventTracker::Properties{{"type", std::string(typeText(ServerType::Country))}});
    completion(std::move(rows));
}

ZephBPC::ServerPtr
ZephBPC::makeCountryServer(const ZephCountry& country, const Servers& favorites,
                           StoredCopies& copies,
                           const std::optional<LocalCountries>& localCountries) const {
    // Without a slug or a name there is no row, and the country's cities are dropped with it.
    if (!country.country || !country.name)
        return nullptr;
    // The slug is passed twice: as the id, by which the stores and ping results find the row, and
    // as the last argument, where a city passes its country.
    auto row = std::make_shared<Server>(*country.country, *country.name, ServerType::Country,
                                        *country.country);
    row->favorite = findById(favorites, row->id) != nullptr;
    row->dataCenters = dataCentersOf(country.dataCenters);
    Servers cities;
    cities.reserve(country.cities.size());
    for (const auto& city : country.cities)
        if (city)
            if (auto cityRow = makeCityServer(*city, favorites, copies))
                cities.push_back(std::move(cityRow));
    row->servers = std::move(cities);
    if (localCountries) {
        // A country missing from the bundle's list keeps the row's default p2p and priority.
        if (auto entry = localCountries->find(row->id); entry != localCountries->end()) {
            row->p2p = entry->second.p2p;
            row->priority = entry->second.priority;
        }
    }
    // Must follow the favourite and p2p assignments above, because refresh copies those fields
    // into the stores.
    copies.refresh(*row);
    return row;
}

ZephBPC::ServerPtr ZephBPC::makeCityServer(const ZephCity& city, const Servers& favorites,
                                           StoredCopies& copies) const {
    if (!city.name || !city.country)
        return nullptr;
    // The id is the number as decimal text, such as 42 to "42", which cityIdOf reads back for
    // getCity and makeZephCities.
    auto row = std::make_shared<Server>(std::to_string(city.cityId), *city.name, ServerType::City,
                                        *city.country);
    row->favorite = findById(favorites, row->id) != nullptr;
    row->dataCenters = dataCentersOf(city.data_centers);
    copies.refresh(*row);
    return row;
}

void ZephBPC::getCountry(const Server& server, CountryCompletion completion) {
    auto country = std::make_shared<ZephCountry>();
    country->country = server.id;
    zephBPCManager->getCountry(country, [completion = std::move(completion)](
                                            std::shared_ptr<ZephCountry> found,
                                            zephbpc::ZephExceptionPtr exception) {
        completion(makeError(std::move(found), exception, countryFailedMessage, countryFailedCode));
    });
}

void ZephBPC::getCity(const Server& server, CityCompletion completion) {
    // An id that is not a number never reaches the manager; the completion then runs before this
    // method returns.
    const auto cityId = cityIdOf(server.id);
    if (!cityId)
        return completion(platform::Error(velmoraErrorDomain, cityFailedCode, cityFailedMessage));
    auto city = std::make_shared<ZephCity>();
    city->cityId = *cityId;
    zephBPCManager->getCity(
        city, [completion = std::move(completion)](std::shared_ptr<ZephCity> found,
                                                   zephbpc::ZephExceptionPtr exception) {
            completion(makeError(std::move(found), exception, cityFailedMessage, cityFailedCode));
        });
}

// Null rows are skipped, so positions need not line up with the input. The ordering's answer is
// matched by key, not by index.
std::vector<std::shared_ptr<ZephCountry>> ZephBPC::makeZephCountries(const Servers& servers) {
    std::vector<std::shared_ptr<ZephCountry>> countries;
    countries.reserve(servers.size());
    for (const auto& server : servers) {
        if (!server)
            continue;
        auto country = std::make_shared<ZephCountry>();
        country->country = server->id;
        country->name = server->name;
        country->dataCenters = coreDataCentersOf(server->dataCenters);
        countries.push_back(std::move(country));
    }
    return countries;
}

std::vector<std::shared_ptr<ZephCity>> ZephBPC::makeZephCities(const Servers& servers) {
    std::vector<std::shared_ptr<ZephCity>> cities;
    cities.reserve(servers.size());
    for (const auto& server : servers) {
        // A null row and a row whose id is not a number both end up without a cityId and are left
        // out.
        const auto cityId = server ? cityIdOf(server->id) : std::nullopt;
        if (!cityId)
            continue;
        auto city = std::make_shared<ZephCity>();
        city->cityId = *cityId;
        city->name = server->name;
        city->country = server->code;
        city->data_centers = coreDataCentersOf(server->dataCenters);
        cities.push_back(std::move(city));
    }
    return cities;
}

void ZephBPC::applyPingResults(OrderedCountries countries, const Servers& servers,
                               const ServerPtr& recommendedServer, PingCompletion completion) {
    applyPings(countries, servers, recommendedServer, typeText(ServerType::Country), completion);
}

void ZephBPC::applyPingResults(OrderedCities cities, const Servers& servers,
                               const ServerPtr& recommendedServer, PingCompletion completion) {
    applyPings(cities, servers, recommendedServer, typeText(ServerType::City), completion);
}

// Shared body of both applyPingResults overloads; the element type selects the keyOf overload, and
// everything else is the same for countries and cities.
template <class Ordered>
void ZephBPC::applyPings(const std::optional<std::vector<std::shared_ptr<Ordered>>>& ordered,
                         const Servers& servers, const ServerPtr& recommendedServer,
                         std::string_view type, const PingCompletion& completion) {
    // Tracked before the list is checked, so an answer without a list counts too.
    eventTracker->track(EventTracker::Event::pingTime,
                        EventTracker::Properties{{"type", std::string(type)}});
    if (!ordered) {
        completion(servers);
        return;
    }
    Servers collected;
    collected.reserve(ordered->size());
    LocationUpdates::perform([&] {
        // Not const, unlike the recents: handlePingedServer updates this list as it goes, so that
        // it stays equal to the stored one for the objects that follow.
        auto favorites = preservedPreference->favorites();
        const auto recents = preservedPreference->recents();
        // The first row of each id.
        std::unordered_map<std::string_view, ServerPtr> rows;
        // The keys are views into the rows' own id strings, kept alive by the mapped pointers, so
        // no id may change while the map is in use. emplace ignores a later row with the same id.
        rows.reserve(servers.size());
        for (const auto& server : servers)
            if (server)
                rows.emplace(server->id, server);
        // The answer sets both the order and the membership of the result. With rows A, B, C and
        // the answer C, X, A, the result is C, A: X matches no row, and B was not in the answer.
        for (const auto& object : *ordered) {
            const auto key = object ? keyOf(*object) : std::nullopt;
            const auto row = key ? rows.find(*key) : rows.end();
            if (row == rows.end())
                continue;
            handlePingedServer(*row->second, object->latency, favorites, recents,
                               recommendedServer);
            collected.push_back(row->second);
        }
        // Read after the loop but still inside the update. Searching the collected rows means a
        // last connection that the answer left out keeps its stored latency.
        auto lastConnection = appPreference->lastConnection();
        if (lastConnection && lastConnection->server) {
            if (auto row = findById(collected, lastConnection->server->id)) {
                lastConnection->server->latency = row->latency;
                appPreference->setLastConnection(lastConnection);
            }
        }
    });
    completion(std::move(collected));
}

void ZephBPC::handlePingedServer(Server& row, std::int64_t latency, Servers& favorites,
                                 const Servers& recents, const ServerPtr& recommendedServer) {
    // The copies below take row.latency rather than the argument. With a row at 35 and an argument
    // of 0, the row stays at 35 and its favourite is stored with 35 as well.
    if (latency != 0)
        row.latency = latency;
    if (auto favorite = findById(favorites, row.id)) {
        // Works on a copy because refreshFavoriteIn writes the list only when the given row
        // differs from it; changing the list's own object would hide the difference.
        auto measured = std::make_shared<Server>(*favorite);
        measured->latency = row.latency;
        refreshFavoriteIn(favorites, measured);
        row.favorite = true;
    } else if (auto recent = findById(recents, row.id)) {
        // Reached only when the id is not a favourite. The recent is changed in place, then handed
        // to updateRecent, which puts it in the stored list.
        recent->latency = row.latency;
        updateRecent(recent);
    }
    // The argument only decides whether to look; the stored copy must match as well. If A was
    // recommended at the start and B is now, A's measurement changes neither.
    if (recommendedServer && recommendedServer->id == row.id) {
        // The stored copy as it is now: the one read when the ordering started may have changed
        // since (a favourite mark, a new recommendation), and writing it back would lose that.
        auto stored = appPreference->recommendedServer();
        if (stored && stored->id == row.id) {
            stored->latency = row.latency;
            appPreference->setRecommendedServer(stored);
        }
    }
}

std::string_view ZephBPC::typeText(ServerType type) {
    switch (type) {
    case ServerType::Country:
        return "Country";
    case ServerType::City:
        return "City";
    case ServerType::FastestServer:
        return "SmartConnect";
    case ServerType::DedicatedIp:
        return "DedicatedIp";
    }
    // Only a value cast from outside the enumerators gets here. A new case needs its own return
    // above, or it would be tracked as a country.
    return "Country";
}

// The end check refuses trailing text: "42" gives 42, while "42a" stops at the "a" and gives
// nothing. from_chars also refuses a leading space or plus sign and reports overflow as an error,
// but it accepts a minus sign.
std::optional<std::int64_t> ZephBPC::cityIdOf(std::string_view id) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (id.empty() || error != std::errc() || end != id.data() + id.size())
        return std::nullopt;
    return value;
}
