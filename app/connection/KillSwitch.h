#pragma once

#include "app/core/ErrorSender.h"

// Switches the kill switch's firewall through the installed FirewallManagerProtocol and checks
// the answer: a failure is reported to error reporting, the kill-switch setting takes the state
// the helper then reports, and "KillSwitchFailedNotification" (KillSwitchFailure) is posted.
// Nothing is retried.
class KillSwitch {
public:
    static void enable(ErrorSender errorSender = ErrorSender());
    static void disable(ErrorSender errorSender = ErrorSender());
};
