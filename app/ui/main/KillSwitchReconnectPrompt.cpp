#include "app/ui/main/KillSwitchReconnectPrompt.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/core/AppPreferences.h"
#include "app/ui/main/AutoDialModel.h"
#include "app/ui/settings/Alert.h"
#include "app/ui/settings/AlertSupport.h"

void KillSwitchReconnectPrompt::show(bool firewallEnabled) {
    if (!firewallEnabled)
        return;
    Alert().showKillSwitchUnableToConnect(std::make_shared<AutoDialModel>(makeFacade()),
                                          AppPreferences(), makeEventTracker());
}
