/*
 * Answers what the notifications page lists and clears it. fetchList and listedCount share
 * listPredicate, so the rows and the count follow the same rule.
 */
#include "app/cloud/NotificationsControllerModel.h"

NotificationsControllerModel::NotificationsControllerModel(EventTracker eventTracker)
    : eventTracker(std::move(eventTracker)) {}

AppNotificationPredicate NotificationsControllerModel::listPredicate() {
    return AppNotification::currentUserPredicate() && AppNotificationPredicate{.closed = false};
}

std::vector<AppNotification>
NotificationsControllerModel::fetchList(std::optional<std::size_t> limit) {
    return AppNotification::fetch(listPredicate(), AppNotification::Sort::createdAtDescending,
                                  limit);
}

std::int64_t NotificationsControllerModel::listedCount() {
    return AppNotification::count(listPredicate());
}

void NotificationsControllerModel::clearAll(std::int64_t listedCount) {
    AppNotification::closeTemporaryNotifications();
    // The count comes from the caller, taken before the closing above; counting here would miss
    // the messages just closed.
    eventTracker.track(EventTracker::Event::clearAllNotifications,
                       EventTracker::Properties{{"pending_notifications", listedCount}});
}
