#pragma once

#include "app/core/ConnectionContext.h"
#include "app/locations/ZephBPC.h"

#include <functional>
#include <memory>
#include <string>

class ZephControl;

// The alerts of the alert catalogue that the location lists show, each a new alert on the first
// window: the alerts of a refused or failed connect, and the request for a missing location.
// Main thread only. The catalogue implements it; tests use a recording fake.
class LocationAlerts {
public:
    virtual ~LocationAlerts() = default;

    // The account has expired (origin "connect", with fresh stores and a new event tracker).
    virtual void showAccountExpired() = 0;
    virtual void showAccountDisabled() = 0;
    virtual void showPasswordChanged() = 0;
    // Another location is connected: on confirmation, connects to `server` through `zeph` with
    // this context, replacing the current connection.
    virtual void showChangeLocation(std::shared_ptr<ZephControl> zeph, ZephBPC::ServerPtr server,
                                    ConnectVia connectVia, SelectedInterfaceScreen screen,
                                    ConnectionInitiatedBy initiatedBy,
                                    SelectedInterface selectedInterface) = 0;
    // This location is connected already.
    virtual void showSameLocation(ConnectVia connectVia, SelectedInterface selectedInterface,
                                  SelectedInterfaceScreen screen,
                                  const std::string& locationName) = 0;
    // Asks which location the user misses; `completion` runs once when the alert ends.
    virtual void showRequestLocation(const std::string& searchText, const std::string& searchFilter,
                                     std::function<void()> completion) = 0;
};
