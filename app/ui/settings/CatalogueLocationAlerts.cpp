#include "app/ui/settings/CatalogueLocationAlerts.h"

#include "app/ui/settings/Alert.h"

void CatalogueLocationAlerts::showAccountExpired() {
    Alert().showAccountExpired(User(), PreservedPreferences(), Alert::Source::connect,
                               EventTracker());
}

void CatalogueLocationAlerts::showAccountDisabled() {
    Alert().showAccountDisabled(PreservedPreferences());
}

void CatalogueLocationAlerts::showPasswordChanged() {
    Alert().showPasswordChanged();
}

void CatalogueLocationAlerts::showChangeLocation(std::shared_ptr<ZephControl> zeph,
                                                 ZephBPC::ServerPtr server, ConnectVia connectVia,
                                                 SelectedInterfaceScreen screen,
                                                 ConnectionInitiatedBy initiatedBy,
                                                 SelectedInterface selectedInterface) {
    Alert().showChangeLocation(std::move(zeph), std::move(server), connectVia, screen, initiatedBy,
                               selectedInterface, false);
}

void CatalogueLocationAlerts::showSameLocation(ConnectVia connectVia,
                                               SelectedInterface selectedInterface,
                                               SelectedInterfaceScreen screen,
                                               const std::string& locationName) {
    Alert().showSameLocation(connectVia, selectedInterface, screen, locationName);
}

void CatalogueLocationAlerts::showRequestLocation(const std::string& searchText,
                                                  const std::string& searchFilter,
                                                  std::function<void()> completion) {
    Alert().showRequestLocation(searchText, searchFilter, std::move(completion));
}
