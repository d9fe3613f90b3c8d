#pragma once

#include "app/core/PreservedPreferences.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/MainQueueObservers.h"
#include "platform/observable/Observable.h"

#include <memory>

class ZephControl;

// The recent card of the dashboard's strip: the newest recent location, connected with one
// click. Main thread only.
class DashboardRecentModel {
public:
    // Loads `recent` at once, and again whenever the per-user settings are cleared.
    DashboardRecentModel(PreservedPreferences preserverdPreference,
                         std::shared_ptr<ZephControl> zeph);
    DashboardRecentModel(const DashboardRecentModel&) = delete;
    DashboardRecentModel& operator=(const DashboardRecentModel&) = delete;

    // The newest recent location; nothing while there is none.
    platform::Observable<ZephBPC::ServerPtr> recent;

    // Reads `recent` from the recents again (each time the card appears).
    void reloadRecent();
    // The card's click: connects to `recent`, if any, from the dashboard; a failure shows the
    // recent card's alert.
    void recentClicked();
    void connect(const ZephBPC::ServerPtr& server);

private:
    PreservedPreferences preserverdPreference_;
    std::shared_ptr<ZephControl> zeph_;
    MainQueueObservers observers_;
};
