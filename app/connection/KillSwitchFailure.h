#pragma once

#include "platform/error/Error.h"

// The object of "KillSwitchFailedNotification": the kill switch's firewall could not be
// switched on after a connect, or off after a connection ended. Posted on the helper client's
// thread; the dashboard shows it.
struct KillSwitchFailure {
    static constexpr const char* notificationName = "KillSwitchFailedNotification";
    // The domain of the error reported for a failure; the code is the operation's.
    static constexpr const char* errorDomain = "KillSwitch";

    enum class Operation { enable = 1, disable = 2 };
    Operation operation = Operation::enable;

    // The error reported to error reporting.
    platform::Error error() const;
};
