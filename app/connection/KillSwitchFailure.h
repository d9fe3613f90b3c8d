#pragma once

#include "platform/error/Error.h"

// The object of "KillSwitchFailedNotification": the kill switch's firewall could not be
// switched on after a connect, or off after a connection ended. Posted on the helper client's
// thread once the kill-switch setting holds the state the helper reports; the general settings
// and, while connected, the dashboard's message bar show it.
struct KillSwitchFailure {
    static constexpr const char* notificationName = "KillSwitchFailedNotification";
    // The domain of the error reported for a failure; the code is the operation's.
    static constexpr const char* errorDomain = "KillSwitch";

    enum class Operation { enable = 1, disable = 2 };
    Operation operation = Operation::enable;
    // Whether a kill-switch firewall is active after the failure (false when the helper does
    // not answer).
    bool firewallEnabled = false;

    // The error reported to error reporting.
    platform::Error error() const;
};
