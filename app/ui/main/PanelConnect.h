#pragma once

#include "app/core/ConnectionContext.h"
#include "app/locations/ZephBPC.h"
#include "platform/error/Error.h"

#include <cstdint>
#include <functional>
#include <optional>

class ZephControl;

// A connect started by a click on one of the dashboard's panels (the side panel, the recent
// card): the location with the four analytics context values, and the alert its error brings.
struct PanelConnect {
    // The panel whose error table applies.
    enum class Panel { SidePanel, RecentCard };
    // What a panel shows for a failed connect.
    enum class ErrorAlert {
        None,
        AccountExpired,
        AccountDisabled,
        PasswordChanged,
        DedicatedProtocolNotSupported,
        ChangeLocation,
        SameLocation
    };
    using Answer = std::function<void(const std::optional<platform::Error>&)>;

    ZephBPC::ServerPtr server;
    ConnectVia connectVia = ConnectVia::SmartConnect;
    SelectedInterfaceScreen screen = SelectedInterfaceScreen::None;
    ConnectionInitiatedBy initiatedBy = ConnectionInitiatedBy::User;
    SelectedInterface selectedInterface = SelectedInterface::Recent;

    // A user's connect to `server` (ConnectVia from the server's type).
    static PanelConnect of(ZephBPC::ServerPtr server, SelectedInterface selectedInterface,
                           SelectedInterfaceScreen screen);

    // Starts the connect with the already-connected check: a FastestServer location (a smart
    // connect left in the recents) smart-connects, any other is dialled. The facade's answer,
    // from whatever thread it comes, reaches `answer` on the main executor.
    void start(ZephControl& zeph, Answer answer) const;
    // Starts the connect; a failure shows the panel's alert on the main executor.
    void startShowingErrors(ZephControl& zeph, Panel panel) const;

    // The panel's table: 701, 533 and 999 are account alerts, -1001 and -1002 the
    // change-location and same-location alerts, 1111 the dedicated-protocol fallback (side panel
    // only); any other code shows nothing.
    static ErrorAlert errorAlert(std::int64_t code, Panel panel);
    // Shows the alert of the error on a fresh Alert, main thread only; no error shows nothing.
    void handleConnectError(const std::optional<platform::Error>& error, Panel panel) const;
};
