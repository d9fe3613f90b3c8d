#include "app/ui/main/DashboardCancelModel.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/HelperComunicator.h"
#include "app/core/MainQueue.h"
#include "app/core/ZephControl.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/ConnectionAlert.h"
#include "platform/dispatch/Executor.h"

DashboardCancelModel::DashboardCancelModel(std::shared_ptr<ZephControl> zeph)
    : zeph_(std::move(zeph)) {}

DashboardCancelModel::~DashboardCancelModel() = default;

void DashboardCancelModel::cancelConnectionClicked() {
    if (!enabled.get())
        return;
    enabled.set(false);
    // The helper answers on its own thread: go back to the main executor first, so a false
    // answer (which HelperComunicator hands on at once) arrives there too.
    auto answered = [this, alive = std::weak_ptr<bool>(alive_)](bool active) {
        if (alive.lock())
            firewallAnswered(active);
    };
    FirewallManagerProtocol::shared()->helperStatus([answered](bool installed) {
        MainQueue::executor()->post([answered, installed] {
            HelperComunicator::isAnyFirewallEnabled(installed, answered);
        });
    });
}

void DashboardCancelModel::firewallAnswered(bool firewallActive) {
    enabled.set(true);
    if (!firewallActive) {
        if (zeph_)
            zeph_->cancelVPN();
        return;
    }
    ConnectionAlert().showVPNCancel(makeEventTracker(), makeFacade());
}
