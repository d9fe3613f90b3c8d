#include "app/connection/KillSwitch.h"

#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/core/PreservedPreferences.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"

namespace {

FirewallManagerProtocol::Completion checked(KillSwitchFailure::Operation operation,
                                            ErrorSender errorSender) {
    return [operation, errorSender = std::move(errorSender)](bool done) mutable {
        if (done)
            return;
        KillSwitchFailure failure{operation};
        platform::printLine(failure.error().message);
        errorSender.capture(failure.error());
        // The setting takes the state the helper reports, so it never shows a kill switch that
        // is not there (nor hides one that still blocks).
        FirewallManagerProtocol::shared()->isAnyFirewallEnabled([failure](bool enabled) mutable {
            failure.firewallEnabled = enabled;
            PreservedPreferences().setEnableIKS(enabled);
            platform::NotificationCenter::defaultCenter().post(KillSwitchFailure::notificationName,
                                                               failure);
        });
    };
}

} // namespace

void KillSwitch::enable(ErrorSender errorSender) {
    FirewallManagerProtocol::shared()->enableFirewall(
        "", checked(KillSwitchFailure::Operation::enable, std::move(errorSender)));
}

void KillSwitch::disable(ErrorSender errorSender) {
    FirewallManagerProtocol::shared()->disableFirewall(
        checked(KillSwitchFailure::Operation::disable, std::move(errorSender)));
}
