#pragma once

#include <mutex>
#include <utility>

// The one serialised update of the favourites, the recents and the stored copies of location
// rows (recommended server, server to add to the recents, last connection). Their stores keep
// no lock and every change reads, changes and writes back a whole value, while the changes come
// from the main thread (favourite buttons, loads), the VPN engine's thread (recents) and the
// latency ordering's thread (ping results): each such read-change-write runs inside perform.
//
// Re-entrant: an update may start another on the same thread (refreshFavorite updates the
// recent; an observer of a notification posted inside may change a list). Notifications are
// posted while the update is held, so observers hear the changes in the order they were stored;
// an observer must not wait for another thread that changes these lists.
class LocationUpdates {
public:
    template <class Change> static decltype(auto) perform(Change&& change) {
        std::lock_guard lock(mutex());
        return std::forward<Change>(change)();
    }

private:
    static std::recursive_mutex& mutex();
};
