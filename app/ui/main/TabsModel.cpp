/*
 * Funnels tab choices and unseen counts into observable values. A Tab carried by a notification
 * takes the same path as a direct selectTab call, and counts from the store or from account
 * changes go through setBadge, which keeps the tab and the launcher entry in step.
 */
#include "app/ui/main/TabsModel.h"

#include "app/account/SwitchAccountModel.h"
#include "app/core/EventTracker.h"
#include "app/core/User.h"
#include "app/ui/main/DockTile.h"

#include <string>

TabsModel::TabsModel(platform::Observable<std::int64_t>& unseenCount)
    : unseenCount_(unseenCount) {
    reloadBadge();
    unseenObservation_ = unseenCount_.observe([this](std::int64_t count) { setBadge(count); });
    observers_.add(appShowControllerNotification, [this](const platform::Notification& n) {
        if (const auto* tab = n.objectAs<Tab>())
            selectTab(*tab);
    });
    observers_.add(User::loggedInChangedNotification, [this](const platform::Notification& n) {
        if (const bool* loggedIn = n.objectAs<bool>())
            *loggedIn ? reloadBadge() : setBadge(0);
    });
    observers_.add(vpnAccountDidChangeNotification,
                   [this](const platform::Notification&) { reloadBadge(); });
}

void TabsModel::selectTab(Tab tab) {
    if (tab == currentlySelectedTab.get())
        return;
    if (tab == Tab::Notifications)
        EventTracker().track(EventTracker::Event::viewNotificationCenter,
                             EventTracker::Properties{
                                 {"pending_notifications", notificationsCount.get()}});
    if (didSelectTab)
        didSelectTab(tab);
    // Set last, so a delegate that reads currentlySelectedTab still finds the tab being left.
    currentlySelectedTab.set(tab);
}

void TabsModel::setBadge(std::int64_t count) {
    notificationsCount.set(count);
    DockTile::shared()->setBadgeLabel(count > 0 ? std::optional(std::to_string(count))
                                                : std::nullopt);
}

void TabsModel::reloadBadge() {
    // Passing through 0 removes the launcher label before setting it again: with 3 unseen the
    // label is cleared and then reads "3", even if it read "3" before.
    setBadge(0);
    setBadge(unseenCount_.get());
}
