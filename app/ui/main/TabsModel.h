#pragma once

#include "app/core/AppMainTab.h"
#include "app/ui/main/MainQueueObservers.h"
#include "platform/observable/Observable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The model of the main window's tab bar: the tab shown as selected, the choices it reports to
// its delegate, and the unseen-message count on the notifications tab and on the launcher entry
// (DockTile). The count comes from the notification store's live count; signing out clears it,
// signing in and switching accounts take it afresh. Main queue only.
class TabsModel {
public:
    using Tab = AppMainTab;

    // `unseenCount` (the notification store's live number) must outlive the model.
    explicit TabsModel(platform::Observable<std::int64_t>& unseenCount);

    // The delegate: told which tab was chosen, before the tab shows as selected.
    std::function<void(Tab)> didSelectTab;

    // The tab shown as selected; the dashboard at first.
    platform::Observable<Tab> currentlySelectedTab{Tab::Dashboard};
    // The notifications tab's badge (0 hides it).
    platform::Observable<std::int64_t> notificationsCount{0};

    // Selects a tab unless it is the current one: choosing the notifications tab sends
    // "app_view_notification_center" with the pending count, then the delegate is told and the
    // tab becomes current.
    void selectTab(Tab tab);
    // The badge on the notifications tab and the launcher entry (no launcher badge for 0).
    void setBadge(std::int64_t count);
    // Drops the badge and takes the store's count afresh.
    void reloadBadge();

private:
    platform::Observable<std::int64_t>& unseenCount_;
    platform::Observation unseenObservation_;
    MainQueueObservers observers_;
};
