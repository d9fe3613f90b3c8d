/*
 * Handles the engine's readiness once: refreshes the recommended location when no VPN is live,
 * then turns the auto-connect setting into a server, or into a smart connect when no server is
 * known. The VPN state and the stored update offer are read before any connect is asked for. The
 * engine's answer travels through the executor to handleConnectError(), which picks the alert.
 */
#include "app/account/AutoConnectOnLaunch.h"

#include "app/account/VersionCheck.h"
#include "app/core/EventTracker.h"
#include "app/locations/ZephBPC.h"

namespace {

bool isLive(zephsdk::ZephVPNState status) {
    return status == zephsdk::ZephVPNState::connecting ||
           status == zephsdk::ZephVPNState::connected;
}

} // namespace

AutoConnectOnLaunch::AutoConnectOnLaunch(Collaborators collaborators)
    : c_(std::move(collaborators)) {}

void AutoConnectOnLaunch::handleZephInitialized() {
    if (!c_.zeph || handled_)
        return;
    // Set before any work, so a second readiness call returns at once; a call without an engine
    // does not use up the one run.
    handled_ = true;
    const auto stored = c_.appPreferences.updateAvailable();
    const int verdict = updateStatus(stored.availableVersion, stored.forcedTillVersion);
    const auto status = c_.zeph->getCurrentVPNStatus();
    if (!isLive(status))
        c_.zeph->updateRecommendedLocation();
    // The location refresh above depends on neither this setting nor the update verdict; those two
    // hold back only the connect.
    const bool reconnect = c_.preference.reconnectOnLaunch();
    if (isLive(status) || verdict == 1 || !reconnect)
        return;

    std::shared_ptr<ZephBPC::Server> server;
    SelectedInterface selected = SelectedInterface::Recommended;
    switch (c_.preference.autoConnectVia()) {
    case PreservedPreferences::AutoConnectVia::AutoSelect:
        server = c_.appPreferences.recommendedServer();
        break;
    case PreservedPreferences::AutoConnectVia::LastConnected: {
        const auto recents = c_.preference.recents();
        if (recents.empty())
            return;
        server = recents.front();
        selected = SelectedInterface::Recent;
        break;
    }
    case PreservedPreferences::AutoConnectVia::Location:
        server = c_.preference.autoConnectServer();
        if (!server)
            return;
        selected = SelectedInterface::List;
        break;
    }
    // Holding self keeps this object alive until the answer has been handled.
    auto completion = [self = shared_from_this()](std::optional<platform::Error> error) {
        self->c_.executor->post([self, error] { self->handleConnectError(error); });
    };
    // Null here is AutoSelect without a stored recommendation. An empty recents list or a missing
    // chosen location has already returned, so neither turns into a smart connect.
    if (!server) {
        c_.zeph->smartConnect(SelectedInterface::SmartConnect, ConnectVia::SmartConnect,
                              SelectedInterfaceScreen::None,
                              ConnectionInitiatedBy::AutoConnectOnLaunch, true, completion);
        return;
    }
    c_.zeph->connectToServer(server, selected, connectVia(server->type),
                             SelectedInterfaceScreen::None,
                             ConnectionInitiatedBy::AutoConnectOnLaunch, true, completion);
}

void AutoConnectOnLaunch::handleConnectError(const std::optional<platform::Error>& error) {
    if (!error || !c_.alerts)
        return;
    // Codes other than 701 and 533 end here without an alert.
    if (error->code == 701)
        c_.alerts->showAccountExpired(c_.user, c_.preference, AccountAlertSource::connect,
                                      EventTracker());
    else if (error->code == 533)
        c_.alerts->showAccountDisabled(c_.preference);
}
