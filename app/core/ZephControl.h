#pragma once

#include "app/core/ConnectionContext.h"
#include "app/core/LocationServer.h"
#include "frameworks/ZephSDK/ZephCredential.h"
#include "frameworks/ZephSDK/ZephVPNState.h"
#include "platform/error/Error.h"

#include <functional>
#include <memory>
#include <optional>

// What the account, start-up and status-menu models and the alerts ask of the VPN facade: the
// engine's status and credential, the disconnect of a logout, the cancel and disconnect of the
// status menu, the kill switch, the recommended location, the on-demand rules, the connects of
// auto-connect on launch, the status menu and the connection alerts, the engine calls of the
// alerts and the reconnect countdown, and the reconnect after wake. The facade implements it over
// the engine's shared manager; tests use a recording fake.
class ZephControl {
public:
    // Exactly once: no error, or the refusal or failure of the connect request.
    using ConnectCompletion = std::function<void(std::optional<platform::Error> error)>;

    virtual ~ZephControl() = default;

    // The engine's current status (connecting and connected are the live ones).
    virtual zephsdk::ZephVPNState getCurrentVPNStatus() const = 0;
    // True once the engine has told its delegate that it is initialised ("ZephSDKInitialized"
    // has gone out), for a model that starts after that. One that cannot tell answers false.
    virtual bool isInitialized() const { return false; }
    // The engine's credential for later connects; nullptr forgets it (signing out).
    virtual void setZephCredential(std::shared_ptr<zephsdk::ZephCredential> credential) = 0;
    virtual void disconnectVPN() = 0;
    // Abandons the connection attempt in progress.
    virtual void cancelVPN() = 0;
    // Switches the kill-switch firewall off, whatever the signed-in user's setting.
    virtual void disableKillSwitch() = 0;
    // Fetches and stores the recommended location.
    virtual void updateRecommendedLocation() = 0;
    // Rebuilds the on-demand rules for the signed-in account.
    virtual void updateOnDemandConfiguration() = 0;
    // Connects to the row with the analytics context, after the pre-connect checks (the
    // already-connected check when asked for); no forced protocol.
    virtual void connectToServer(std::shared_ptr<LocationServer> server,
                                 SelectedInterface selectedInterface, ConnectVia connectVia,
                                 SelectedInterfaceScreen screen, ConnectionInitiatedBy initiatedBy,
                                 bool checkAlreadyConnected, ConnectCompletion completion) = 0;
    virtual void smartConnect(SelectedInterface selectedInterface, ConnectVia connectVia,
                              SelectedInterfaceScreen screen, ConnectionInitiatedBy initiatedBy,
                              bool checkAlreadyConnected, ConnectCompletion completion) = 0;
    // The connect of the connection alerts: as above, and `forceIKEv2` makes a dedicated-IP
    // connection dial IKEv2 whatever protocol is chosen.
    virtual void connectToServer(std::shared_ptr<LocationServer> server, ConnectVia connectVia,
                                 SelectedInterfaceScreen screen, ConnectionInitiatedBy initiatedBy,
                                 SelectedInterface selectedInterface, bool forceIKEv2,
                                 bool checkAlreadyConnected, ConnectCompletion completion) = 0;

    // The engine's manager, as the alerts use it. The outcomes arrive as connection states.
    // Dials the last connection again.
    virtual void reconnectVPN() = 0;
    // Whether the engine holds a last connection for reconnectVPN to dial.
    virtual bool hasLastConnection() const = 0;
    // Whether the next connect or reconnect first checks that the internet can be reached.
    virtual void setDoCheckInternetConnectivity(bool check) = 0;
    // The reconnect of every automatic path (a dropped connection, wake from sleep): refused by
    // the pre-connect checks (already connected, the account's; not the network's), it posts
    // "ZephReconnectRefusedNotification" with the refusal and answers it, the connection's state
    // unchanged; otherwise it reconnects the last connection without the engine's internet
    // check.
    virtual std::optional<platform::Error> reconnectAutomatically() = 0;
};
