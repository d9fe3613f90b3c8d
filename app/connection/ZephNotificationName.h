#pragma once

#include "app/core/RawText.h"

#include <string>

// The notifications of the VPN facade and its engine delegate. All go through the default
// notification centre and are delivered synchronously on the poster's thread (the engine's, for
// the delegate's): observers that touch observable state or widgets register with the main
// executor.
enum class ZephNotificationName {
    // Object: the std::shared_ptr<ZephBPC::Server> being connected to.
    connectionRequested,
    // Object: a ConnectionInfo. For Redialing and DialFailed the user info is the failure's
    // analytics properties, each value a platform::DefaultsValue.
    vpnState,
    // No object.
    sdkInitialized,
    // Object: a DataTransmission.
    transmittedPackets,
    // Object: a ReconnectRefusal. The connection's state did not change.
    reconnectRefused,
    // No object. The engine refused a connect or a reconnect because it holds no VPN credentials
    // (the stored password is gone); the connection's state did not change (EngineRefusal).
    credentialsRequired,
    // Object: an EngineRefusal::KeysUnavailable. The engine refused a connect or a reconnect
    // because it has no secret key (the keys file was not usable at the start).
    keysUnavailable,
};

template <> struct RawTexts<ZephNotificationName> {
    static constexpr std::array<std::string_view, 7> values = {
        "ZephVPNConnectionRequestedNotification",
        "ZephVPNStateNotification",
        "ZephSDKInitialized",
        "ZephManagerTransmittedPackets",
        "ZephReconnectRefusedNotification",
        "ZephCredentialsRequiredNotification",
        "ZephKeysUnavailableNotification"};
};

inline std::string notificationName(ZephNotificationName name) {
    return std::string(rawValue(name));
}
