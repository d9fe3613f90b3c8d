// The bridge's favourites, recents and the bundle's country list.

#include "app/locations/ZephBPC.h"

#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/LocationServer.h"
#include "app/core/LocationUpdates.h"
#include "app/core/PreservedPreferences.h"
#include "platform/bundle/Bundle.h"
#include "platform/json/Json.h"
#include "platform/notifications/NotificationCenter.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Null entries are skipped, so the result is either a row that can be dereferenced or end(), which
// callers check for before they read or replace it.
ZephBPC::Servers::iterator firstWithId(ZephBPC::Servers& servers, const std::string& id) {
    return std::find_if(servers.begin(), servers.end(),
                        [&](const auto& server) { return server && server->id == id; });
}

// The favourite mark of the stored recommended server and server to add to the recents, when
// they are the row.
void markStoredCopies(const AppPreferences& appPreference, const ZephBPC::Server& server) {
    // Only the mark of the stored server changes; its other fields stay as they were stored. A
    // copy with another id is not written back.
    if (auto recommended = appPreference.recommendedServer();
        recommended && recommended->id == server.id) {
        recommended->favorite = server.favorite;
        appPreference.setRecommendedServer(recommended);
    }
    if (auto toAdd = appPreference.serverToAddInRecent(); toAdd && toAdd->id == server.id) {
        toAdd->favorite = server.favorite;
        appPreference.setServerToAddInRecent(toAdd);
    }
}

// The favourite mark of the last connection's server, when it is the row.
void markLastConnection(const AppPreferences& appPreference, const ZephBPC::Server& server) {
    auto lastConnection = appPreference.lastConnection();
    // There may be no last connection, or one without a server, so both are tested before the id
    // is compared.
    if (lastConnection && lastConnection->server && lastConnection->server->id == server.id) {
        lastConnection->server->favorite = server.favorite;
        appPreference.setLastConnection(lastConnection);
    }
}

// An id missing from the list counts as not p2p. With {"us": {"is_p2p": true}} decoded, "us" gives
// true and "de" gives false.
bool p2pOf(const ZephBPC::LocalCountries& localCountries, const std::string& id) {
    const auto entry = localCountries.find(id);
    return entry != localCountries.end() && entry->second.p2p;
}

// A file that cannot be opened gives nullopt. An empty file gives an empty string and is left for
// the decoder to judge.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(text).str();
}

} // namespace

// Puts the row at the front and keeps at most maximumRecents rows. With a limit of 3 and [A, B, C]
// stored, adding B gives [B, A, C], and adding D to that gives [D, B, A].
void ZephBPC::addToRecents(const ServerPtr& server) {
    if (!server)
        return;
    LocationUpdates::perform([&] {
        auto recents = preservedPreference->recents();
        // The row's older entry goes before the size is tested; otherwise adding a row again to a
        // full list would push out another one for nothing.
        std::erase_if(recents, [&](const auto& recent) { return recent->id == server->id; });
        if (recents.size() >= maximumRecents)
            recents.resize(maximumRecents - 1);
        recents.insert(recents.begin(), server);
        preservedPreference->setRecents(recents);
    });
}

// Goes by the stored list and not by server.favorite, since the mark on a row can be stale.
bool ZephBPC::isFavorite(const Server& server) const {
    const auto favorites = preservedPreference->favorites();
    return std::any_of(favorites.begin(), favorites.end(),
                       [&](const auto& favorite) { return favorite->id == server.id; });
}

void ZephBPC::addFavorite(const ServerPtr& server, FavoriteVia via) {
    if (!server)
        return;
    LocationUpdates::perform([&] {
        // Set first, because markStoredCopies and markLastConnection copy this field from the row,
        // and the same shared row goes into the favourites and recents.
        server->favorite = true;
        auto favorites = preservedPreference->favorites();
        if (firstWithId(favorites, server->id) != favorites.end()) {
            // Already a favourite (the row's mark was stale): nothing is stored or tracked; the
            // lists are told so that they show the mark again.
            postFavoritesUpdated(true, server, favorites);
            return;
        }
        favorites.push_back(server);
        markStoredCopies(*appPreference, *server);
        preservedPreference->setFavorites(favorites);
        // This enters LocationUpdates::perform again from inside a running update, so perform has
        // to allow nesting.
        updateRecent(server);
        postFavoritesUpdated(true, server, favorites);
        eventTracker->track(EventTracker::Event::markFavorite,
                            EventTracker::Properties{{"name", server->name},
                                                     {"type", std::string(typeText(server->type))},
                                                     {"via", std::string(viaText(via))}});
        markLastConnection(*appPreference, *server);
    });
}

// Unlike addFavorite, this has no early way out: even when the id was not in the list, the list is
// stored, the copies are unmarked and the lists are told. No event is tracked.
void ZephBPC::removeFavorite(const ServerPtr& server) {
    if (!server)
        return;
    LocationUpdates::perform([&] {
        server->favorite = false;
        auto favorites = preservedPreference->favorites();
        std::erase_if(favorites, [&](const auto& favorite) { return favorite->id == server->id; });
        markStoredCopies(*appPreference, *server);
        preservedPreference->setFavorites(favorites);
        updateRecent(server);
        postFavoritesUpdated(false, server, favorites);
        markLastConnection(*appPreference, *server);
    });
}

void ZephBPC::refreshFavorite(const ServerPtr& server) {
    if (!server)
        return;
    LocationUpdates::perform([&] {
        auto favorites = preservedPreference->favorites();
        refreshFavoriteIn(favorites, server);
    });
}

// Replaces the entry in the caller's own list, so a caller looping over several rows keeps one
// up-to-date list. The server must not be null, as it is dereferenced without a test. A row that
// is not a favourite ends here, without touching the recents or posting a notice.
void ZephBPC::refreshFavoriteIn(Servers& favorites, const ServerPtr& server) {
    const auto entry = firstWithId(favorites, server->id);
    if (entry == favorites.end())
        return;
    // A row whose stored form is the entry's leaves the stored list as it is.
    const bool changes = nlohmann::json(**entry) != nlohmann::json(*server);
    *entry = server;
    // The comparison was made before the entry was replaced; made afterwards, it would compare the
    // row with itself and nothing would be stored.
    if (changes)
        preservedPreference->setFavorites(favorites);
    updateRecent(server);
    // A refresh posts the same added = false as a removal; the list posted here still holds the
    // row.
    postFavoritesUpdated(false, server, favorites);
}

// The entry is replaced in its place, so the order of the recents stays, whereas addToRecents
// moves a row to the front. A row that is not a recent is ignored.
void ZephBPC::updateRecent(const ServerPtr& server) {
    if (!server)
        return;
    LocationUpdates::perform([&] {
        auto recents = preservedPreference->recents();
        const auto entry = firstWithId(recents, server->id);
        if (entry == recents.end())
            return;
        *entry = server;
        preservedPreference->setRecents(recents);
    });
}

void ZephBPC::postFavoritesUpdated(bool added, const ServerPtr& server, const Servers& list) const {
    platform::NotificationCenter::defaultCenter().post(favoritesUpdatedNotification,
                                                       FavoritesUpdate{added, server, list});
}

// A missing, unreadable or undecodable country list gives nullopt before the update begins, so the
// stored favourites and recents stay untouched.
std::optional<ZephBPC::LocalCountries> ZephBPC::loadLocalCountries() {
    const auto path = platform::Bundle::main()->pathForResource("countries", "json");
    if (!path)
        return std::nullopt;
    const auto text = readFile(*path);
    auto localCountries = text ? decodeLocalCountries(*text) : std::nullopt;
    if (!localCountries)
        return std::nullopt;
    LocationUpdates::perform([&] {
        applyLocalCountriesToFavorites(*localCountries);
        applyLocalCountriesToRecents(*localCountries);
    });
    return localCountries;
}

void ZephBPC::applyLocalCountriesToFavorites(const LocalCountries& localCountries) {
    LocationUpdates::perform([&] {
        // One read: within the update the list stays what is stored.
        auto favorites = preservedPreference->favorites();
        for (std::size_t i = 0; i < favorites.size(); ++i) {
            // A copy is changed and not the row itself, because refreshFavoriteIn compares old and
            // new. If both were one object, a new p2p value would never be seen as a change or
            // stored.
            auto refreshed = std::make_shared<Server>(*favorites[i]);
            refreshed->p2p = p2pOf(localCountries, refreshed->id);
            refreshFavoriteIn(favorites, refreshed);
        }
    });
}

void ZephBPC::applyLocalCountriesToRecents(const LocalCountries& localCountries) {
    LocationUpdates::perform([&] {
        for (const auto& recent : preservedPreference->recents()) {
            // The row can be changed in place here, since updateRecent stores the list without
            // comparing.
            recent->p2p = p2pOf(localCountries, recent->id);
            updateRecent(recent);
        }
    });
}

std::string_view ZephBPC::viaText(FavoriteVia via) {
    switch (via) {
    case FavoriteVia::Location:
        return "Location";
    case FavoriteVia::Connecting:
        return "Connecting";
    case FavoriteVia::Connected:
        return "Connected";
    case FavoriteVia::Disconnected:
        return "Disconnected";
    // Recent shares the return after the switch, which also covers a value outside the
    // enumerators.
    case FavoriteVia::Recent:
        break;
    }
    return "Recent";
}

// Decoding is all or nothing: {"us": {"priority": 3, "is_p2p": true}} gives one entry {3, true},
// but adding "de": 5 beside it makes the whole result nullopt. An empty object gives an empty map,
// not nullopt, and applying that clears p2p on the favourites and recents.
std::optional<ZephBPC::LocalCountries> ZephBPC::decodeLocalCountries(std::string_view text) {
    namespace json = platform::json;
    const auto document = json::tryParse(text);
    if (!document || !document->is_object())
        return std::nullopt;
    LocalCountries localCountries;
    try {
        for (const auto& [slug, entry] : document->items()) {
            if (!entry.is_object())
                return std::nullopt;
            localCountries[slug] = {json::getInt64(entry, "priority"),
                                    json::getBool(entry, "is_p2p")};
        }
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
    return localCountries;
}
