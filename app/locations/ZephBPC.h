#pragma once

#include "app/core/LocationServer.h"
#include "platform/error/Error.h"
#include "platform/objectstore/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephcore {
class ZephCountry;
class ZephCity;
} // namespace zephcore
namespace zephbpc {
class ZephException;
}

class AppPreferences;
class ErrorSender;
class EventTracker;
class PreservedPreferences;
class User;
class ZephBPCManagerProtocol;

// The application's bridge over the inventory library: it asks the library for the countries
// of the protocol "IKEV", for one country or one city, turns the core framework's countries and
// cities into location rows (ZephBPC::Server, the core LocationServer), and keeps the
// favourites, the recents and the stored copies of rows (recommended server, server to add to
// the recents, last connection) in step. Cheap: all state lives in the stores and the library,
// so any two bridges behave alike.
//
// Threads. Every change to the favourites, the recents or a stored copy is one serialised
// update (LocationUpdates), so the operations below may be called from any thread; their
// notifications ("FavoritesUpdated", "RecentsUpdated", "ZephRecommendedServerUpdated") are
// delivered synchronously on the calling thread, while the update is held. The three queries
// may be called from any thread; their completions run where the manager answers (the library
// answers on its host's main executor, MainQueue in the application; the bridge also copes
// with a manager that answers before the call returns), except that getCity with an id that is
// not a decimal number fails at once, on the calling thread. applyPingResults changes the rows
// it is given in place and completes on the calling thread: call it on the thread that owns
// those rows.
class ZephBPC {
public:
    // The location row and its parts, kept under their old names.
    using ServerType = LocationServer::ServerType;
    using DataCenter = LocationServer::DataCenter;
    using Server = LocationServer;
    using ServerPtr = std::shared_ptr<Server>;
    using Servers = std::vector<ServerPtr>;

    // One entry of the bundle's country list "countries.json".
    struct LocalJsonCountry {
        std::int64_t priority = 0;
        bool p2p = false;
        friend bool operator==(const LocalJsonCountry&, const LocalJsonCountry&) = default;
    };
    // The bundle's country list: country slug to its entry.
    using LocalCountries = std::map<std::string, LocalJsonCountry>;

    // Where the user marked a favourite (the analytics property "via").
    enum class FavoriteVia : std::int64_t {
        Location = 0,
        Recent = 1,
        Connecting = 2,
        Connected = 3,
        Disconnected = 4
    };

    // Posted on the default notification centre by addFavorite, removeFavorite and
    // refreshFavorite; object: a FavoritesUpdate, no user info.
    static constexpr const char* favoritesUpdatedNotification = "FavoritesUpdated";
    // The notification's object: "Added" (true only from addFavorite), "Object" (the row the
    // operation was about) and "List" (the favourites as just stored).
    struct FavoritesUpdate {
        bool added = false;
        ServerPtr object;
        Servers list;
    };

    template <class T> using Result = platform::objectstore::Result<T>;
    using CountriesCompletion = std::function<void(Result<Servers>)>;
    using CountryCompletion = std::function<void(Result<std::shared_ptr<zephcore::ZephCountry>>)>;
    using CityCompletion = std::function<void(Result<std::shared_ptr<zephcore::ZephCity>>)>;
    using PingCompletion = std::function<void(Servers)>;
    // The latency ordering's answers (frameworks/ZephCore/LatencyOrdering.h).
    using OrderedCountries = std::optional<std::vector<std::shared_ptr<zephcore::ZephCountry>>>;
    using OrderedCities = std::optional<std::vector<std::shared_ptr<zephcore::ZephCity>>>;

    // Error texts and codes of the bridge's own failures ("VelmoraErrorDomain").
    static constexpr const char* velmoraErrorDomain = "VelmoraErrorDomain";
    static constexpr const char* zephBPCErrorDomain = "ZephBPCError";
    static constexpr std::int64_t noCountriesCode = 1000;
    static constexpr const char* noCountriesMessage = "ZephCounties and ZephException both are nil";
    static constexpr std::int64_t countryFailedCode = -101;
    static constexpr const char* countryFailedMessage = "ZephBPC failed to fetch country.";
    static constexpr std::int64_t cityFailedCode = -102;
    static constexpr const char* cityFailedMessage = "ZephBPC failed to fetch city.";
    // The protocol whose countries getCountriesByProtocol asks for.
    static constexpr const char* countriesProtocol = "IKEV";
    // Recents kept, newest first.
    static constexpr std::size_t maximumRecents = 3;

    // A null collaborator is built anew: an error sender over the current hub, an event tracker
    // over the analytics client, and the stores over the standard user defaults. A null manager
    // answers every query with neither a result nor an exception.
    ZephBPC(std::shared_ptr<ZephBPCManagerProtocol> zephBPCManager,
            std::shared_ptr<ErrorSender> errorSender = nullptr,
            std::shared_ptr<EventTracker> eventTracker = nullptr,
            std::shared_ptr<const User> user = nullptr,
            std::shared_ptr<const PreservedPreferences> preservedPreference = nullptr,
            std::shared_ptr<const AppPreferences> appPreference = nullptr);
    ZephBPC(const ZephBPC&) = default;
    ZephBPC& operator=(const ZephBPC&) = delete;
    virtual ~ZephBPC();

    // The countries of "IKEV" as rows in the library's order, with their cities, data centres,
    // favourite marks and the bundle's p2p and priority; refreshes the stored copies of the rows
    // made and tracks "app_location_load_time" {"type": "Country"} (timed from the call). A
    // library failure becomes an application error, which is also reported.
    virtual void getCountriesByProtocol(CountriesCompletion completion);
    // The core framework's country of the row's `id` (its slug).
    virtual void getCountry(const Server& server, CountryCompletion completion);
    // The core framework's city of the row's `id` read as a decimal number.
    virtual void getCity(const Server& server, CityCompletion completion);

    // Puts the row first in the recents, without a second entry of its `id`, keeping three.
    virtual void addToRecents(const ServerPtr& server);
    // True when a stored favourite has the row's `id`.
    virtual bool isFavorite(const Server& server) const;
    // Marks the row a favourite, appends it to the favourites and updates its stored copies;
    // posts "FavoritesUpdated" (added) and tracks "app_mark_favorite". A row whose `id` is
    // already a favourite is only marked and posted: no second entry, no event.
    virtual void addFavorite(const ServerPtr& server, FavoriteVia via);
    // Unmarks the row, removes every favourite of its `id` and updates its stored copies;
    // posts "FavoritesUpdated".
    virtual void removeFavorite(const ServerPtr& server);
    // Replaces the first favourite of the row's `id` (and its recent) by the row and posts
    // "FavoritesUpdated"; nothing when it is not a favourite.
    virtual void refreshFavorite(const ServerPtr& server);
    // The bundle's country list, read anew; its p2p flags are applied to the favourites and
    // recents first. Nothing when it is missing or malformed (the lists are left alone).
    virtual std::optional<LocalCountries> loadLocalCountries();
    virtual void applyLocalCountriesToFavorites(const LocalCountries& localCountries);
    virtual void applyLocalCountriesToRecents(const LocalCountries& localCountries);
    // Replaces the first recent of the row's `id` by the row; nothing when there is none.
    virtual void updateRecent(const ServerPtr& server);

    void postFavoritesUpdated(bool added, const ServerPtr& server, const Servers& list) const;

    // Applies a latency ordering's answer to `servers` (the rows that were converted for it) and
    // to the stored copies, and completes with the rows in the answer's order; an object whose
    // key matches no row is dropped, a latency of 0 keeps the row's earlier one. Without a list
    // in the answer, the rows complete in their given order, unchanged. `recommendedServer` is
    // the recommended server as read when the ordering started. Tracks "app_ping_time".
    void applyPingResults(OrderedCountries countries, const Servers& servers,
                          const ServerPtr& recommendedServer, PingCompletion completion);
    void applyPingResults(OrderedCities cities, const Servers& servers,
                          const ServerPtr& recommendedServer, PingCompletion completion);

    // Rows as new core-framework objects for the latency ordering: id, name and data centres
    // (cities: the id read as a number, rows whose id is not one left out, and the code).
    static std::vector<std::shared_ptr<zephcore::ZephCountry>>
    makeZephCountries(const Servers& servers);
    static std::vector<std::shared_ptr<zephcore::ZephCity>> makeZephCities(const Servers& servers);

    // "Country", "City", "SmartConnect", "DedicatedIp".
    static std::string_view typeText(ServerType type);
    // "Location", "Recent", "Connecting", "Connected", "Disconnected"; "Recent" for any value
    // outside those cases.
    static std::string_view viaText(FavoriteVia via);
    // The decimal number of a city row's id; nothing unless the whole text is one.
    static std::optional<std::int64_t> cityIdOf(std::string_view id);
    // The bundle's country list from its JSON text: an object of slug to {"priority": integer,
    // "is_p2p": boolean}, other keys ignored. Any malformed entry fails the whole list.
    static std::optional<LocalCountries> decodeLocalCountries(std::string_view text);

    const std::shared_ptr<ZephBPCManagerProtocol> zephBPCManager;
    const std::shared_ptr<ErrorSender> errorSender;
    const std::shared_ptr<EventTracker> eventTracker;
    const std::shared_ptr<const User> user;
    const std::shared_ptr<const PreservedPreferences> preservedPreference;
    const std::shared_ptr<const AppPreferences> appPreference;

private:
    struct StoredCopies;

    void handleCountriesResponse(
        std::optional<std::vector<std::shared_ptr<zephcore::ZephCountry>>> countries,
        const std::shared_ptr<zephbpc::ZephException>& exception,
        const CountriesCompletion& completion);
    ServerPtr makeCountryServer(const zephcore::ZephCountry& country, const Servers& favorites,
                                StoredCopies& copies,
                                const std::optional<LocalCountries>& localCountries) const;
    ServerPtr makeCityServer(const zephcore::ZephCity& city, const Servers& favorites,
                             StoredCopies& copies) const;
    template <class Ordered>
    void applyPings(const std::optional<std::vector<std::shared_ptr<Ordered>>>& ordered,
                    const Servers& servers, const ServerPtr& recommendedServer,
                    std::string_view type, const PingCompletion& completion);
    // One object of an ordering's answer and its row (handleCountryResponse,
    // handleCityResponse): the row takes the latency, and its favourite or recent and the
    // recommended server follow.
    void handlePingedServer(Server& row, std::int64_t latency, Servers& favorites,
                            const Servers& recents, const ServerPtr& recommendedServer);
    // refreshFavorite on `favorites`, the stored favourites as read inside the current update
    // (kept equal to the stored list): the list is written only when the row changes it.
    // `server` must not be one of the list's own objects.
    void refreshFavoriteIn(Servers& favorites, const ServerPtr& server);
};
