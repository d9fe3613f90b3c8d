#pragma once

#include "app/connection/ZephConnectionState.h"

#include <memory>
#include <optional>
#include <string>

class AppError;

// The object of "ZephVPNStateNotification" and the answer of Zeph::connectionInfo: one state of
// the connection with what the engine said about it.
struct ConnectionInfo {
    ZephConnectionState state = ZephConnectionState::Disconnected;
    // The troubleshooting text of the engine's error code; only for Redialing and DialFailed.
    std::shared_ptr<const AppError> error;
    // Display name of the dialled location.
    std::optional<std::string> connectedTo;
    // The server address the engine reported.
    std::optional<std::string> connectedIp;
    // The attempt this state belongs to (AppPreferences::onGoingConnectionId).
    std::optional<std::string> connectionId;
    // The user cancelled the attempt.
    bool cancelled = false;
    // The engine says the user ended the connection.
    bool manualDisconnection = false;
    // Disconnected only: the kill switch goes on blocking traffic now that the connection has
    // ended (it dropped, or was replaced by another, after the helper carried out its kill
    // switch's switch-on, and the setting is still on: KillSwitch::holdsAfterEnd).
    bool killSwitchHolds = false;
    // The server's host name; the empty text in states that carry no connection data.
    std::optional<std::string> connectionDns;
    // "Automatic" or the chosen protocol's raw text; empty without connection data.
    std::string selectedProtocol;
    // The protocol actually dialled; the empty text in states that carry no connection data.
    std::optional<std::string> dialedProtocol;
};
