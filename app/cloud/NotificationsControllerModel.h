#pragma once

#include "app/cloud/AppNotification.h"
#include "app/core/EventTracker.h"

#include <cstdint>
#include <vector>

// The model of the notifications page: which messages it lists, in which order, and its
// clear-all action. Main queue only.
class NotificationsControllerModel {
public:
    explicit NotificationsControllerModel(EventTracker eventTracker = EventTracker());

    // The current user's messages for this version that are not closed.
    static AppNotificationPredicate listPredicate();
    // The listed messages, newest first.
    static std::vector<AppNotification> fetchList();

    // Closes (and marks seen) every temporary message, saves, and reports the number of
    // messages the page listed before: "app_clear_all_notifications" with
    // "pending_notifications" = `listedCount`.
    void clearAll(std::int64_t listedCount);

    EventTracker eventTracker;
};
