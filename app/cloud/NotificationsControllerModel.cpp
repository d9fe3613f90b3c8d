#include "app/cloud/NotificationsControllerModel.h"

NotificationsControllerModel::NotificationsControllerModel(EventTracker eventTracker)
    : eventTracker(std::move(eventTracker)) {}

AppNotificationPredicate NotificationsControllerModel::listPredicate() {
    return AppNotification::currentUserPredicate() && AppNotificationPredicate{.closed = false};
}

std::vector<AppNotification> NotificationsControllerModel::fetchList() {
    return AppNotification::fetch(listPredicate(), AppNotification::Sort::createdAtDescending);
}

void NotificationsControllerModel::clearAll(std::int64_t listedCount) {
    AppNotification::closeTemporaryNotifications();
    eventTracker.track(EventTracker::Event::clearAllNotifications,
                       EventTracker::Properties{{"pending_notifications", listedCount}});
}
