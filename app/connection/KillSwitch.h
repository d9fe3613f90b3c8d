#pragma once

#include "app/core/ErrorSender.h"

#include <functional>

namespace zephsdk {
struct ZephEndpoint;
}

// Switches the kill switch's firewall through the installed FirewallManagerProtocol and checks
// the answer: a failure is reported to error reporting, the kill-switch setting takes the state
// the helper then reports, and "KillSwitchFailedNotification" (KillSwitchFailure) is posted.
// Nothing is retried.
class KillSwitch {
public:
    static void enable(ErrorSender errorSender = ErrorSender());
    static void disable(ErrorSender errorSender = ErrorSender());
    // The engine's will-dial handler: the kill switch lets through the endpoint the engine is
    // about to dial and its tunnel. When that changes while the firewall may hold (the setting is
    // on, or it was switched on for the connection that dropped), the helper is asked, and a
    // firewall that holds is loaded again before `dial` lets the dial go ahead; otherwise `dial`
    // is called at once.
    static void admitServer(const zephsdk::ZephEndpoint& endpoint, std::function<void()> dial);
};
