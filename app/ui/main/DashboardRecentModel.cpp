/*
 * Keeps the card's location in step with the stored recents and turns a click into a connection.
 * Reloading puts the front of the stored list into the observable, and a click hands that value on
 * to the panel connect, which reports failures on the card.
 */
#include "app/ui/main/DashboardRecentModel.h"

#include "app/core/ZephControl.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/PanelConnect.h"

DashboardRecentModel::DashboardRecentModel(PreservedPreferences preserverdPreference,
                                           std::shared_ptr<ZephControl> zeph)
    : preserverdPreference_(std::move(preserverdPreference)), zeph_(std::move(zeph)) {
    // Loaded now as well as when the card appears: its presentation draws it before it shows.
    reloadRecent();
    // Only the refresh notice is observed, so a location added to the recents shows at the next
    // reloadRecent().
    observers_.add(PreservedPreferences::preferencesRefreshedNotification,
                   [this](const platform::Notification&) { reloadRecent(); });
}

void DashboardRecentModel::reloadRecent() {
    const auto recents = preserverdPreference_.recents();
    // front() on an empty list is undefined, so no recents must become a null pointer here.
    recent.set(recents.empty() ? nullptr : recents.front());
}

void DashboardRecentModel::recentClicked() {
    if (const auto server = recent.get())
        connect(server);
}

void DashboardRecentModel::connect(const ZephBPC::ServerPtr& server) {
    if (!server || !zeph_)
        return;
    PanelConnect::of(server, SelectedInterface::Recent, SelectedInterfaceScreen::Dashboard)
        .startShowingErrors(*zeph_, PanelConnect::Panel::RecentCard);
}
