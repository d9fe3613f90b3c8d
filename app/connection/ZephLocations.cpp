/*
 * Asks the engine for two locations, the recommended and the connected one, and turns each answer
 * into stored preferences, tracked events and, for the connected one, a completion. Each request
 * passes a success and a failure handler, and a success handler can still end in the failure path
 * when a recommendation lacks the fields it needs. Writes of stored server rows go through
 * LocationUpdates::perform, with the favourite mark set first. The handlers hold a shared pointer
 * to the object, so it must be owned by a shared_ptr before either request is made.
 */
#include "app/connection/ZephLocations.h"

#include "app/core/LocationUpdates.h"
#include "app/locations/ZephBPC.h"

using zephsdk::ZephVPNState;

namespace {

platform::Error recommendationError(std::int64_t code, const char* message) {
    return platform::Error(ZephLocations::recommendationDomain, code, message);
}

} // namespace

ZephLocations::ZephLocations(std::shared_ptr<ZephManagerProtocol> zephManager,
                             ErrorSender errorSender, std::shared_ptr<ZephBPC> zephBPC,
                             AppPreferences appPreference, EventTracker eventTracker)
    : zephManager_(std::move(zephManager)), errorSender_(std::move(errorSender)),
      zephBPC_(std::move(zephBPC)), appPreference_(std::move(appPreference)),
      eventTracker_(std::move(eventTracker)) {}

// Without an inventory nothing is a favourite. The server is dereferenced, so callers pass a
// non-null one.
bool ZephLocations::isFavorite(const std::shared_ptr<ZephBPC::Server>& server) const {
    return zephBPC_ && zephBPC_->isFavorite(*server);
}

void ZephLocations::updateRecommendedLocation() {
    if (zephManager_->getCurrentVPNStatus() == ZephVPNState::connected)
        return;
    zephManager_->getRecommendedLocation(
        [self = shared_from_this()](std::shared_ptr<zephcore::ZephLocation> location) {
            self->handleRecommendedLocation(location);
        },
        [self = shared_from_this()](std::optional<platform::Error> error) {
            self->recommendedLocationFailed(error);
        });
}

// Null clears the stored recommendation and tracks nothing here; the callers that pass null report
// the failure themselves, so each answer yields one event.
void ZephLocations::setRecommendedServer(std::shared_ptr<ZephBPC::Server> server) {
    if (server)
        eventTracker_.track(EventTracker::Event::recommendedLocationResponse,
                            EventTracker::Properties{{"succeed", true}, {"name", server->name}});
    // A stored copy of a row: its favourite mark and the store change as one update.
    LocationUpdates::perform([&] {
        // The mark is set before the row is stored, so that the stored row carries it. The lambda
        // borrows the parameter by reference and relies on running before this method returns.
        if (server)
            server->favorite = isFavorite(server);
        appPreference_.setRecommendedServer(server);
    });
}

void ZephLocations::handleRecommendedLocation(
    const std::shared_ptr<zephcore::ZephLocation>& location) {
    // A city wins over a country. City id 42 is stored with the id "42", whereas a country row
    // uses its country code as both id and code.
    if (location && location->city) {
        const auto& city = *location->city;
        if (city.country && city.name)
            return setRecommendedServer(std::make_shared<ZephBPC::Server>(
                std::to_string(city.cityId), *city.name, ZephBPC::ServerType::City, *city.country));
        // An incomplete city clears the earlier recommendation and fails with 4008; the location's
        // country is not tried in its place.
        setRecommendedServer(nullptr);
        return recommendedLocationFailed(
            recommendationError(4008, "ZephSDK provided errornous ZephCity"));
    }
    if (location && location->country) {
        const auto& country = *location->country;
        if (country.country && country.name)
            return setRecommendedServer(std::make_shared<ZephBPC::Server>(
                *country.country, *country.name, ZephBPC::ServerType::Country, *country.country));
        setRecommendedServer(nullptr);
        return recommendedLocationFailed(
            recommendationError(4009, "ZephSDK provided errornous ZephCountry"));
    }
    setRecommendedServer(nullptr);
    recommendedLocationFailed(recommendationError(4007, "ZephSDK provided nil ZephLocation"));
}

// Leaves the stored recommendation alone: when the engine itself reports a failure the previous
// one survives, while the handler above clears it before coming here.
void ZephLocations::recommendedLocationFailed(const std::optional<platform::Error>& error) {
    eventTracker_.track(EventTracker::Event::recommendedLocationResponse,
                        EventTracker::Properties{{"succeed", false}, {"name", ""}});
    errorSender_.capture(
        error ? *error
              : recommendationError(4002, "ZephSDK failed to update recommended location."));
}

void ZephLocations::getConnectedLocation(ConnectedLocationCompletion completion) {
    // Both handlers need the completion and either may be the one to run, so they share a single
    // copy.
    auto shared = std::make_shared<ConnectedLocationCompletion>(std::move(completion));
    zephManager_->getConnectedLocation(
        [self = shared_from_this(), shared](std::shared_ptr<zephcore::ZephLocation> location) {
            self->handleConnectedLocation(location, *shared);
        },
        [self = shared_from_this(), shared](std::optional<platform::Error> error) {
            self->connectedLocationFailed(error, *shared);
        });
}

void ZephLocations::refreshLastConnection(const std::shared_ptr<zephcore::ZephLocation>& location) {
    const auto last = appPreference_.lastConnection();
    // The country is required even when a city row is refreshed, although its values are used only
    // for a country row.
    if (!last || !location || !location->country)
        return;
    const auto& stored = *last->server;
    const auto& country = *location->country;
    std::shared_ptr<ZephBPC::Server> refreshed;
    // A city keeps its stored identity and is just rebuilt with a fresh mark. A country takes the
    // connected country's code and name, falling back field by field to the stored values.
    if (stored.type == ZephBPC::ServerType::City)
        refreshed = std::make_shared<ZephBPC::Server>(stored.id, stored.name,
                                                      ZephBPC::ServerType::City, stored.code);
    else if (stored.type == ZephBPC::ServerType::Country)
        refreshed = std::make_shared<ZephBPC::Server>(
            country.country.value_or(stored.id), country.name.value_or(stored.name),
            ZephBPC::ServerType::Country, country.country.value_or(stored.code));
    if (!refreshed)
        return; // a smart connection or a dedicated IP stays as it is
    // The new row starts without these values: the mark is looked up again, while latency and p2p
    // are carried over from the stored row.
    refreshed->favorite = isFavorite(refreshed);
    refreshed->latency = stored.latency;
    refreshed->p2p = stored.p2p;
    // How the connection was started is kept as it was; the NAS identifier is replaced, and
    // becomes empty when the location has no server.
    appPreference_.setLastConnection(AppPreferences::LastConnection{
        last->selectedInterface, last->connectVia, last->selectedInterfaceScreen,
        last->connectionInitiatedBy, refreshed,
        location->server ? location->server->nasIdentifier : std::nullopt});
}

void ZephLocations::handleConnectedLocation(const std::shared_ptr<zephcore::ZephLocation>& location,
                                            const ConnectedLocationCompletion& completion) {
    // The stored connection is refreshed before the completion is called, and this happens even if
    // no name can be made for the location.
    LocationUpdates::perform([&] { refreshLastConnection(location); });
    ConnectedInfo info;
    info.locationName = connectedLocationName(location);
    if (location) {
        info.isoCode = location->country ? location->country->country : std::nullopt;
        info.ip = location->ip;
    }
    // This counts as a success even when the location is null or unnamed; the fields are then
    // simply empty.
    completion(std::move(info));
}

std::optional<std::string>
ZephLocations::connectedLocationName(const std::shared_ptr<zephcore::ZephLocation>& location) {
    // City "Paris" with country code "FR" gives "Paris, FR", and "Paris" alone without a code. A
    // city without a name falls through to the country's name.
    if (location && location->city && location->city->name) {
        if (location->country && location->country->country)
            return *location->city->name + ", " + *location->country->country;
        return location->city->name;
    }
    if (location && location->country && location->country->name)
        return location->country->name;
    // Reached when neither name is present; the event records it, but the caller still gets a
    // result rather than an error.
    eventTracker_.track(EventTracker::Event::failGetConnectedLocation,
                        EventTracker::Properties{{"error", "City/Country object not available"}});
    return std::nullopt;
}

void ZephLocations::connectedLocationFailed(const std::optional<platform::Error>& error,
                                            const ConnectedLocationCompletion& completion) {
    // Settled once, so the event and the completion report the same failure: the engine's error if
    // it gave one, otherwise 4010. Unlike a failed recommendation, it is not sent to the error
    // sender.
    const platform::Error failure =
        error ? *error : recommendationError(4010, "ZephSDK failed to fetch connected location.");
    eventTracker_.track(EventTracker::Event::failGetConnectedLocation,
                        EventTracker::Properties{{"error", failure.message}});
    completion(failure);
}
