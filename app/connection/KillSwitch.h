#pragma once

#include "app/core/ErrorSender.h"

// Switches the kill switch's firewall through the installed FirewallManagerProtocol and checks
// the answer: a failure posts "KillSwitchFailedNotification" (KillSwitchFailure) and is reported
// to error reporting. Nothing is retried.
class KillSwitch {
public:
    static void enable(ErrorSender errorSender = ErrorSender());
    static void disable(ErrorSender errorSender = ErrorSender());
};
