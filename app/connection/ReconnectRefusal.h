#pragma once

#include "platform/error/Error.h"

// The object of "ZephReconnectRefusedNotification" (ZephNotificationName::reconnectRefused): the
// pre-connect checks refused an automatic reconnect (after a dropped connection or after wake).
// The connection's state does not change with it, so nothing that follows the state reacts.
struct ReconnectRefusal {
    // Account expired (701) or disabled (533), password changed (999), already connected or
    // connecting (-1001, -1002).
    platform::Error error;
    // The kill switch holds for the connection that ended (KillSwitch::holds), so traffic stays
    // blocked.
    bool killSwitchHolds = false;
};
