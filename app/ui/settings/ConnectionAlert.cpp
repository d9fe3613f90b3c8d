/*
 * Builds the alerts around connecting, switching and cancelling, and carries out the user's
 * choice. A builder fills in nsAlert, then passes present a handler that captures its values by
 * copy and uses no member of the alert, so the alert can go away while its sheet is up. Handlers
 * act through the given facade, or through one from makeFacade obtained when the button is
 * pressed. Connect answers return on the main executor and may open a further alert:
 * showConnectionError turns the dedicated-IP connect's error into the matching one.
 */
#include "app/ui/settings/ConnectionAlert.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/core/Localization.h"
#include "app/core/ZephControl.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/settings/AccountAlert.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/AutoDialModel.h"

namespace {

// Error codes that showConnectionError matches; they come from a connect's answer and are not
// alert responses.
constexpr std::int64_t otherLocationCode = -1001;
constexpr std::int64_t sameLocationCode = -1002;

// The five properties of the change-location and same-location events; the current location
// is read now.
EventTracker::Properties locationProperties(ConnectVia connectVia,
                                            SelectedInterface selectedInterface,
                                            SelectedInterfaceScreen screen,
                                            const std::string& locationName) {
    // The current location is taken from the stored last connection, not from a live status. With
    // Paris stored and Berlin picked, selected_location is Berlin and currently_connected_location
    // is Paris; with no stored connection or server the latter is empty.
    const auto last = AppPreferences().lastConnection();
    return {{"connect_via", std::string(rawValue(connectVia))},
            {"selected_interface", std::string(rawValue(selectedInterface))},
            {"selected_interface_screen", std::string(rawValue(screen))},
            {"selected_location", locationName},
            {"currently_connected_location", last && last->server ? last->server->name : ""}};
}

} // namespace

void ConnectionAlert::showChangeLocation(std::shared_ptr<ZephControl> zeph,
                                         std::shared_ptr<ZephBPC::Server> server,
                                         ConnectVia connectVia, SelectedInterfaceScreen screen,
                                         ConnectionInitiatedBy initiatedBy,
                                         SelectedInterface selectedInterface, bool forceIKEv2) {
    // Copied out once so that the view and accept events name the same location, and so that a
    // null server gives an empty name instead of a crash.
    const std::string name = server ? server->name : std::string();
    EventTracker().track(EventTracker::Event::viewConnectionOverConnectionPopup,
                         locationProperties(connectVia, selectedInterface, screen, name));
    informational("coc.alert.title", "coc.alert.message");
    addButtons({"coc.alert.button.one", "coc.alert.button.two"});
    // Any answer but the first button leaves the current connection alone and records nothing
    // more.
    present([=](int response) {
        if (response != AlertResponse::firstButton)
            return;
        EventTracker().track(EventTracker::Event::acceptConnectionOverConnectionPopup,
                             locationProperties(connectVia, selectedInterface, screen, name));
        // The false after forceIKEv2 leaves out the already-connected check, since the user has
        // just agreed to replace the connection. The answer goes to showAccountError, so this
        // connect does not bring up the change-location alert again.
        if (zeph)
            zeph->connectToServer(server, connectVia, screen, initiatedBy, selectedInterface,
                                  forceIKEv2, false,
                                  alertsupport::onMainExecutor(&AccountAlert::showAccountError));
    });
}

void ConnectionAlert::showSameLocation(ConnectVia connectVia, SelectedInterface selectedInterface,
                                       SelectedInterfaceScreen screen,
                                       const std::string& locationName) {
    // Recorded before present, so the view counts even when there is no window to show the alert
    // on.
    EventTracker().track(EventTracker::Event::viewAlreadyConnectedPopup,
                         locationProperties(connectVia, selectedInterface, screen, locationName));
    informational("coc.same.location.alert.title", "coc.same.location.alert.message");
    present();
}

void ConnectionAlert::showDedicatedProtocolNotSupported(std::shared_ptr<ZephControl> zeph,
                                                        PreservedPreferences preference,
                                                        std::shared_ptr<ZephBPC::Server> server) {
    // The texts are set by hand because informational takes only plain keys, while this message
    // has the protocol's name filled in. The style must therefore be set here too, or the alert
    // would be a Warning.
    nsAlert.messageText = localized("alert.dedicated.protocol.not.supported.title");
    nsAlert.informativeText =
        Localization::localizedFormat("alert.dedicated.protocol.not.supported.message %@",
                                      {std::string(rawValue(preference.selectedProtocol()))});
    nsAlert.alertStyle = AlertStyle::Informational;
    addButtons({"alert.dedicated.protocol.button.one", "alert.dedicated.protocol.button.two"});
    present([zeph, server](int response) {
        if (response != AlertResponse::firstButton || !zeph)
            return;
        // The two true arguments force IKEv2 and keep the already-connected check on. The
        // completion holds zeph and server because showConnectionError may need both to offer the
        // connect again.
        zeph->connectToServer(
            server, ConnectVia::DedicatedIp, SelectedInterfaceScreen::Location,
            ConnectionInitiatedBy::User, SelectedInterface::DedicatedIp, true, true,
            alertsupport::onMainExecutor([zeph, server](const std::optional<platform::Error>& e) {
                showConnectionError(e, zeph, server);
            }));
    });
}

void ConnectionAlert::showSwitchServer(AppPreferences appPreference, EventTracker eventTracker,
                                       std::shared_ptr<ZephControl> zeph) {
    eventTracker.track(EventTracker::Event::viewSwitchServerPopup,
                       alertsupport::connectedProperties(appPreference));
    informational("switch.server.alert.title", "switch.server.alert.message");
    addButtons({"switch.server.alert.button.one", "switch.server.alert.button.two"});
    // The handler is mutable because it records events on its own copy of the tracker.
    present([appPreference, eventTracker, zeph](int response) mutable {
        if (response != AlertResponse::firstButton) {
            eventTracker.track(EventTracker::Event::cancelSwitchServerPopup,
                               alertsupport::connectedProperties(appPreference));
            return;
        }
        eventTracker.track(EventTracker::Event::acceptSwitchServerPopup,
                           alertsupport::connectedProperties(appPreference));
        // Read when the button is pressed, not when the alert was built. Without a last connection
        // the acceptance is already recorded, but nothing is excluded or connected.
        const auto last = appPreference.lastConnection();
        if (!last)
            return;
        if (!last->nasIdentifier)
            eventTracker.track(EventTracker::Event::emptyNasIdentifier,
                               alertsupport::connectedProperties(appPreference));
        // Reads the whole list, appends and writes it back, so earlier exclusions stay. This must
        // come before the connect below, so that the list is already stored when the connect
        // starts.
        auto excluded = appPreference.exculdedIdentifiersForSwitchServer();
        excluded.push_back(last->nasIdentifier.value_or(""));
        appPreference.setExculdedIdentifiersForSwitchServer(excluded);
        // Reuses the last connection's server, connectVia and screen, but marks the attempt as
        // started by the user from SwitchServer. IKEv2 is not forced and the already-connected
        // check is off, as the user is replacing that connection.
        if (zeph)
            zeph->connectToServer(last->server, last->connectVia, last->selectedInterfaceScreen,
                                  ConnectionInitiatedBy::User, SelectedInterface::SwitchServer,
                                  false, false,
                                  alertsupport::onMainExecutor(&AccountAlert::showAccountError));
    });
}

void ConnectionAlert::showKillSwitchUnableToConnect(std::shared_ptr<AutoDialModel> autoDialView,
                                                    AppPreferences appPreference,
                                                    EventTracker eventTracker) {
    nsAlert.messageText = localized("alert.iks.UTC.title");
    nsAlert.informativeText = localized("alert.iks.UTC.message");
    addButtons({"alert.iks.UTC.button.one", "alert.iks.UTC.button.two"});
    // Both buttons act (reconnect, or traffic without the VPN): closing the alert does neither.
    nsAlert.cancelResponse = AlertResponse::stop;
    nsAlert.accessoryView = autoDialView;
    // The handler keeps its own reference to the model so that it can reach the timer after the
    // alert object has gone.
    present([autoDialView, appPreference, eventTracker](int response) mutable {
        // Stops the timer before acting on the answer; otherwise the countdown would go on after a
        // button press and could reconnect by itself. When the countdown closed the sheet, the
        // timer is already stopped and neither branch below runs.
        if (autoDialView && autoDialView->timer)
            autoDialView->timer->invalidate();
        if (response == AlertResponse::firstButton) {
            if (auto zeph = makeFacade())
                AutoDialModel::reconnect(*zeph);
        } else if (response == AlertResponse::secondButton) {
            alertsupport::resumeInternet(appPreference, eventTracker);
        }
    });
}

void ConnectionAlert::showVPNCancel(EventTracker eventTracker, std::shared_ptr<ZephControl> zeph) {
    informational("alert.vpn.cancel.title", "alert.vpn.cancel.message");
    addButtons({"alert.vpn.cancel.button.one", "alert.vpn.cancel.button.two"});
    present([eventTracker, zeph](int response) mutable {
        if (response != AlertResponse::firstButton)
            return;
        // The firewall call and the event do not depend on the facade: with a null zeph only the
        // cancel is skipped.
        alertsupport::disableFirewall();
        if (zeph)
            zeph->cancelVPN();
        eventTracker.track(
            EventTracker::Event::resumeInternetIks,
            EventTracker::Properties{{"selected_interface", "Connection Cancel Button"}});
    });
}

void ConnectionAlert::showUnstableConnection() {
    informational("unstable.connection.alert.title", "unstable.connection.alert.message");
    addButtons({"unstable.connection.alert.button.one", "unstable.connection.alert.button.two"});
    present([](int response) {
        if (response != AlertResponse::firstButton)
            return;
        // The facade is obtained only once the user agrees, so showing or dismissing the alert
        // creates none.
        if (auto zeph = makeFacade())
            zeph->disconnectVPN();
    });
}

void ConnectionAlert::showDedicatedIPInfo() {
    informational("connection.details.dedicated.ip.title",
                  "connection.details.dedicated.ip.message");
    addButtons({"ok"});
    present();
}

// Static, so a connect's completion can call it after the alert that started the connect has gone.
// No error means no alert.
void ConnectionAlert::showConnectionError(const std::optional<platform::Error>& error,
                                          std::shared_ptr<ZephControl> zeph,
                                          std::shared_ptr<ZephBPC::Server> server) {
    if (!error)
        return;
    switch (error->code) {
    case otherLocationCode:
        // The final true keeps IKEv2 forced. For example, code -1001 leads to the change-location
        // alert, and accepting it connects the same server over IKEv2, this time without the
        // already-connected check.
        ConnectionAlert().showChangeLocation(
            std::move(zeph), std::move(server), ConnectVia::DedicatedIp,
            SelectedInterfaceScreen::Location, ConnectionInitiatedBy::User, SelectedInterface::List,
            true);
        break;
    case sameLocationCode:
        ConnectionAlert().showSameLocation(ConnectVia::DedicatedIp, SelectedInterface::DedicatedIp,
                                           SelectedInterfaceScreen::Location,
                                           server ? server->name : std::string());
        break;
    default:
        // Codes not handled here go on to showAccountError, which decides whether an account alert
        // fits.
        AccountAlert::showAccountError(error);
    }
}
