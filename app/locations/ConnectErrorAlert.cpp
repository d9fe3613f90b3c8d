/*
 * Chooses the alert for a failed connect by its error code. `postConnectErrorAlert` accepts the
 * answer on any thread and moves it into a task on the given queue, where `showConnectErrorAlert`
 * makes the choice.
 */
#include "app/locations/ConnectErrorAlert.h"

#include "app/core/LocationServer.h"
#include "app/locations/LocationAlerts.h"
#include "app/locations/ZephBPC.h"
#include "platform/dispatch/Executor.h"

void showConnectErrorAlert(LocationAlerts& alerts, const std::optional<platform::Error>& error,
                           const std::shared_ptr<ZephControl>& zeph,
                           const ZephBPC::ServerPtr& server, ConnectVia connectVia,
                           bool searching) {
    if (!error)
        return;
    // Used by the two location alerts only; the account and password alerts take no context.
    const auto selectedInterface = searching ? SelectedInterface::Search : SelectedInterface::List;
    switch (error->code) {
    case 701:
        alerts.showAccountExpired();
        break;
    case 533:
        alerts.showAccountDisabled();
        break;
    case 999:
        alerts.showPasswordChanged();
        break;
    case -1001:
        alerts.showChangeLocation(zeph, server, connectVia, SelectedInterfaceScreen::Location,
                                  ConnectionInitiatedBy::User, selectedInterface);
        break;
    case -1002:
        // The server may be null, in which case the alert gets an empty name.
        alerts.showSameLocation(connectVia, selectedInterface, SelectedInterfaceScreen::Location,
                                server ? server->name : std::string());
        break;
    default:
        break;
    }
}

void postConnectErrorAlert(platform::Executor& queue, std::shared_ptr<LocationAlerts> alerts,
                           std::optional<platform::Error> error, std::shared_ptr<ZephControl> zeph,
                           ZephBPC::ServerPtr server, ConnectVia connectVia, bool searching) {
    // Checked before posting, because the task dereferences the pointer without a further test.
    if (!alerts)
        return;
    // The task owns what it needs: the shared pointers keep the alerts, the control and the server
    // alive until it runs, even if the caller is gone by then.
    queue.post([alerts = std::move(alerts), error = std::move(error), zeph = std::move(zeph),
                server = std::move(server), connectVia, searching] {
        showConnectErrorAlert(*alerts, error, zeph, server, connectVia, searching);
    });
}
