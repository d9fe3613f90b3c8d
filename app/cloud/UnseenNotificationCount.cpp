/*
 * Keeps the badge number current by running the whole count again whenever the messages, the
 * sign-in state or the account change, instead of adjusting the previous number.
 */
#include "app/cloud/UnseenNotificationCount.h"

#include "app/cloud/AppNotification.h"
#include "app/account/SwitchAccountModel.h"
#include "app/core/User.h"

UnseenNotificationCount::UnseenNotificationCount(platform::NotificationCenter& center) {
    recount();
    // The handlers capture this directly, so their tokens are kept as members alongside the count
    // they update.
    changes_ = AppNotification::didChange().observe([this] { recount(); });
    loggedInChanged_ = center.addObserver(User::loggedInChangedNotification,
                                          [this](const platform::Notification&) { recount(); });
    accountChanged_ = center.addObserver(vpnAccountDidChangeNotification,
                                         [this](const platform::Notification&) { recount(); });
}

AppNotificationPredicate UnseenNotificationCount::predicate() {
    AppNotificationPredicate unseen;
    unseen.seen = false;
    return AppNotification::currentUserPredicate() && unseen;
}

void UnseenNotificationCount::recount() {
    // The predicate is built anew for each count, so it follows the user of that moment.
    count.set(AppNotification::count(predicate()));
}
