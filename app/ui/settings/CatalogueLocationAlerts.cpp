/*
 * Connects the location lists' alert interface to the alert builders. Account alerts go to
 * AccountAlert, connection alerts to ConnectionAlert and the location request to PromptAlert, each
 * through a temporary object. Where the interface passes no arguments but the builder needs some,
 * they are created here at the time of the call.
 */
#include "app/ui/settings/CatalogueLocationAlerts.h"

#include "app/locations/ZephBPC.h"
#include "app/ui/settings/AccountAlert.h"
#include "app/ui/settings/ConnectionAlert.h"
#include "app/ui/settings/PromptAlert.h"

void CatalogueLocationAlerts::showAccountExpired() {
    AccountAlert().showAccountExpired(User(), PreservedPreferences(), AccountAlert::Source::connect,
                                      EventTracker());
}

void CatalogueLocationAlerts::showAccountDisabled() {
    AccountAlert().showAccountDisabled(PreservedPreferences());
}

void CatalogueLocationAlerts::showPasswordChanged() {
    AccountAlert().showPasswordChanged();
}

void CatalogueLocationAlerts::showChangeLocation(std::shared_ptr<ZephControl> zeph,
                                                 ZephBPC::ServerPtr server, ConnectVia connectVia,
                                                 SelectedInterfaceScreen screen,
                                                 ConnectionInitiatedBy initiatedBy,
                                                 SelectedInterface selectedInterface) {
    // The final false is forceIKEv2, which the builder hands to the connect once the user accepts.
    // The already-connected check is left out of that connect either way.
    ConnectionAlert().showChangeLocation(std::move(zeph), std::move(server), connectVia, screen,
                                         initiatedBy, selectedInterface, false);
}

void CatalogueLocationAlerts::showSameLocation(ConnectVia connectVia,
                                               SelectedInterface selectedInterface,
                                               SelectedInterfaceScreen screen,
                                               const std::string& locationName) {
    ConnectionAlert().showSameLocation(connectVia, selectedInterface, screen, locationName);
}

void CatalogueLocationAlerts::showRequestLocation(const std::string& searchText,
                                                  const std::string& searchFilter,
                                                  std::function<void()> completion) {
    // The completion is handed over whole; nothing here calls it, so when it runs is up to the
    // builder.
    PromptAlert().showRequestLocation(searchText, searchFilter, std::move(completion));
}
