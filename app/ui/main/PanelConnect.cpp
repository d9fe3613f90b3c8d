/*
 * Turns a chosen location into a connect request and a failed answer into an alert. The request is
 * built by of, and start hands it to ZephControl; startShowingErrors does the same but routes the
 * answer through handleConnectError, where errorAlert picks the alert from the code. The request
 * carries its context by value, so the alert can be given the same server and analytics values as
 * the connect. A server must be set before start, which reads its type unchecked.
 */
#include "app/ui/main/PanelConnect.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/ZephControl.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/settings/AccountAlert.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/ConnectionAlert.h"

PanelConnect PanelConnect::of(ZephBPC::ServerPtr server, SelectedInterface selectedInterface,
                              SelectedInterfaceScreen screen) {
    PanelConnect request;
    // Read the type before the move below, which leaves the parameter null. initiatedBy is not set
    // here and keeps its default, User.
    request.connectVia = ::connectVia(server->type);
    request.server = std::move(server);
    request.screen = screen;
    request.selectedInterface = selectedInterface;
    return request;
}

void PanelConnect::start(ZephControl& zeph, Answer answer) const {
    // Wrapped before the branch, so both ways of connecting answer on the main executor, which the
    // alerts need.
    auto completion = alertsupport::onMainExecutor(std::move(answer));
    if (server->type == ZephBPC::ServerType::FastestServer)
        zeph.smartConnect(selectedInterface, connectVia, screen, initiatedBy, true,
                          std::move(completion));
    else
        zeph.connectToServer(server, selectedInterface, connectVia, screen, initiatedBy, true,
                             std::move(completion));
}

void PanelConnect::startShowingErrors(ZephControl& zeph, Panel panel) const {
    // The lambda holds its own copy of the request, because the answer may come after this object
    // is gone. The copy shares the server through its pointer.
    start(zeph, [request = *this, panel](const std::optional<platform::Error>& error) {
        request.handleConnectError(error, panel);
    });
}

// Pure lookup without side effects, so the table can be checked apart from the alerts. The panel
// matters for one code only: 1111 gives DedicatedProtocolNotSupported for SidePanel and None for
// RecentCard.
PanelConnect::ErrorAlert PanelConnect::errorAlert(std::int64_t code, Panel panel) {
    switch (code) {
    case 701:
        return ErrorAlert::AccountExpired;
    case 533:
        return ErrorAlert::AccountDisabled;
    case 999:
        return ErrorAlert::PasswordChanged;
    case 1111:
        return panel == Panel::SidePanel ? ErrorAlert::DedicatedProtocolNotSupported
                                         : ErrorAlert::None;
    case -1001:
        return ErrorAlert::ChangeLocation;
    case -1002:
        return ErrorAlert::SameLocation;
    default:
        return ErrorAlert::None;
    }
}

void PanelConnect::handleConnectError(const std::optional<platform::Error>& error,
                                      Panel panel) const {
    if (!error)
        return;
    // No default branch, so a compiler that checks enum switches can point out a new ErrorAlert
    // without a case. An unlisted error code arrives here as None and ends silently.
    switch (errorAlert(error->code, panel)) {
    case ErrorAlert::None:
        return;
    case ErrorAlert::AccountExpired:
        AccountAlert().showAccountExpired(User(), PreservedPreferences(),
                                          AccountAlert::Source::connect, makeEventTracker());
        return;
    case ErrorAlert::AccountDisabled:
        AccountAlert().showAccountDisabled(PreservedPreferences());
        return;
    case ErrorAlert::PasswordChanged:
        AccountAlert().showPasswordChanged();
        return;
    case ErrorAlert::DedicatedProtocolNotSupported:
        ConnectionAlert().showDedicatedProtocolNotSupported(makeFacade(), PreservedPreferences(),
                                                            server);
        return;
    case ErrorAlert::ChangeLocation:
        // Passes on the context of the failed request, not the defaults, so the alert knows which
        // panel and server it concerns.
        ConnectionAlert().showChangeLocation(makeFacade(), server, connectVia, screen, initiatedBy,
                                             selectedInterface, false);
        return;
    case ErrorAlert::SameLocation:
        ConnectionAlert().showSameLocation(connectVia, selectedInterface, screen, server->name);
        return;
    }
}
