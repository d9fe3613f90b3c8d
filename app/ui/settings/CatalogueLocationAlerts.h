#pragma once

#include "app/locations/LocationAlerts.h"
#include "app/locations/ZephBPC.h"

// The location lists' alerts as the alert catalogue builds them, each a new Alert on the first
// window: the expired account with a fresh signed-in user, settings and event tracker (origin
// "connect"), the disabled account with fresh settings, and the location alerts as given (no
// forced IKEv2).
class CatalogueLocationAlerts final : public LocationAlerts {
public:
    void showAccountExpired() override;
    void showAccountDisabled() override;
    void showPasswordChanged() override;
    void showChangeLocation(std::shared_ptr<ZephControl> zeph, ZephBPC::ServerPtr server,
                            ConnectVia connectVia, SelectedInterfaceScreen screen,
                            ConnectionInitiatedBy initiatedBy,
                            SelectedInterface selectedInterface) override;
    void showSameLocation(ConnectVia connectVia, SelectedInterface selectedInterface,
                          SelectedInterfaceScreen screen, const std::string& locationName) override;
    void showRequestLocation(const std::string& searchText, const std::string& searchFilter,
                             std::function<void()> completion) override;
};
