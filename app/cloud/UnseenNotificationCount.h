#pragma once

#include "app/cloud/AppNotificationPredicate.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/observable/Observable.h"

#include <cstdint>

// The live number for the notifications tab's badge: the current user's messages for this
// application version that are not seen yet. Counted when made, again after each batch of
// changes to the messages, and when the sign-in state or the account changes. Main queue only.
class UnseenNotificationCount {
public:
    explicit UnseenNotificationCount(
        platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());

    platform::Observable<std::int64_t> count{0};

    // currentUserPredicate and seen == false.
    static AppNotificationPredicate predicate();
    void recount();

private:
    platform::Observation changes_;
    platform::ObserverToken loggedInChanged_;
    platform::ObserverToken accountChanged_;
};
