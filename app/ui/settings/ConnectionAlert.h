#pragma once

#include "app/core/Alert.h"
#include "app/core/AppPreferences.h"
#include "app/core/ConnectionContext.h"
#include "app/core/EventTracker.h"
#include "app/core/LocationServer.h"
#include "app/core/PreservedPreferences.h"
#include "platform/error/Error.h"

#include <memory>
#include <optional>
#include <string>

class AutoDialModel;
class ZephControl;

// The connection alerts. All connects go through the given facade; their answers are moved to
// the main executor before they reach AccountAlert::showAccountError or showConnectionError.
class ConnectionAlert : public Alert {
public:
    // Another location is connected: records the view; the first button records the acceptance
    // (with the current location read again) and connects without the already-connected check,
    // replacing the current connection.
    virtual void showChangeLocation(std::shared_ptr<ZephControl> zeph,
                                    std::shared_ptr<LocationServer> server, ConnectVia connectVia,
                                    SelectedInterfaceScreen screen,
                                    ConnectionInitiatedBy initiatedBy,
                                    SelectedInterface selectedInterface, bool forceIKEv2);
    // This location is connected already: records the view; one default button.
    virtual void showSameLocation(ConnectVia connectVia, SelectedInterface selectedInterface,
                                  SelectedInterfaceScreen screen, const std::string& locationName);
    // The dedicated IP does not speak the chosen protocol (named in the message): the first
    // button connects it over IKEv2, with the already-connected check; the answer goes to
    // showConnectionError.
    virtual void showDedicatedProtocolNotSupported(std::shared_ptr<ZephControl> zeph,
                                                   PreservedPreferences preference,
                                                   std::shared_ptr<LocationServer> server);
    // A poor connection: the first button leaves the last connection's server out and connects
    // its location again; any other answer records the refusal.
    virtual void showSwitchServer(AppPreferences appPreference, EventTracker eventTracker,
                                  std::shared_ptr<ZephControl> zeph);
    // A connection failed while the kill switch blocks traffic; the countdown is the accessory.
    // Every answer stops the countdown; the first reconnects without the internet check, the
    // second switches the firewall off; closed without a button (Escape), it does neither.
    virtual void showKillSwitchUnableToConnect(std::shared_ptr<AutoDialModel> autoDialView,
                                               AppPreferences appPreference,
                                               EventTracker eventTracker);
    // Cancel the attempt in progress: the first button switches the firewall off and cancels.
    void showVPNCancel(EventTracker eventTracker, std::shared_ptr<ZephControl> zeph);
    // The connection keeps dropping: the first button disconnects.
    virtual void showUnstableConnection();
    // What a dedicated IP is; "ok".
    virtual void showDedicatedIPInfo();
    // The answer of the dedicated-protocol fallback's connect: 701 and 533 as
    // AccountAlert::showAccountError, -1001 the change-location alert, -1002 the same-location
    // alert; anything else nothing.
    static void showConnectionError(const std::optional<platform::Error>& error,
                                    std::shared_ptr<ZephControl> zeph,
                                    std::shared_ptr<LocationServer> server);
};
