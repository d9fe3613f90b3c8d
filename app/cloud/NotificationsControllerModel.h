#pragma once

#include "app/cloud/AppNotification.h"
#include "app/core/EventTracker.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The model of the notifications page: which messages it lists, in which order, and its
// clear-all action. Main queue only.
class NotificationsControllerModel {
public:
    explicit NotificationsControllerModel(EventTracker eventTracker = EventTracker());

    // The current user's messages for this version that are not closed.
    static AppNotificationPredicate listPredicate();
    // The listed messages, newest first; the first `limit` of them when given.
    static std::vector<AppNotification> fetchList(std::optional<std::size_t> limit = std::nullopt);
    // How many messages are listed.
    static std::int64_t listedCount();

    // Closes (and marks seen) every temporary message, saves, and reports the number of
    // messages the page listed before: "app_clear_all_notifications" with
    // "pending_notifications" = `listedCount`.
    void clearAll(std::int64_t listedCount);

    EventTracker eventTracker;
};
