/*
 * Offers a reconnect through the kill-switch alert, building a new auto-dial model for each call;
 * without a firewall it does nothing.
 */
#include "app/ui/main/KillSwitchReconnectPrompt.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/core/AppPreferences.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/AutoDialModel.h"
#include "app/ui/settings/ConnectionAlert.h"

void KillSwitchReconnectPrompt::show(bool firewallEnabled) {
    if (!firewallEnabled)
        return;
    ConnectionAlert().showKillSwitchUnableToConnect(std::make_shared<AutoDialModel>(makeFacade()),
                                                    AppPreferences(), makeEventTracker());
}
