/*
 * Carries out the application menu's actions by passing them to the shared services: update checks
 * and logout go to VelmoraService, and help pages go to the workspace as decorated links.
 */
#include "app/account/StatusMenuOptionsHandler.h"

#include "app/account/VelmoraService.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/Alert.h"
#include "app/core/Alert.h"
#include "app/core/AppLink.h"
#include "app/core/AppLink.h"
#include "app/core/AppPreferences.h"
#include "app/core/ErrorSender.h"
#include "app/core/EventTracker.h"
#include "app/core/LinkDecoration.h"
#include "app/core/Localization.h"
#include "app/core/Networking.h"
#include "app/core/User.h"
#include "app/core/Workspace.h"

void StatusMenuOptionsHandler::checkForUpdate() {
    // Without a loader no alert appears, but the check below still runs.
    if (updateViewLoader_) {
        // Replaced on every check, as a freshly loaded view.
        updateView_ =
            updateViewLoader_(Localization::localizedString("update.check.alert.message"));
        Alert().showMessage(Localization::localizedString("update.check.alert.title"), updateView_);
    }
    // The false asks for a visible check, where StartupRefresh passes true for its silent one.
    VelmoraService::checkForUpdate(false, AppPreferences(), Networking::shared());
}

void StatusMenuOptionsHandler::openLink(std::string_view address) {
    // An address that cannot be decorated is dropped rather than opened without its parameters.
    if (const auto decorated = appendLinkParameters(address))
        Workspace::shared()->openURL(*decorated);
}

void StatusMenuOptionsHandler::contactSupport() {
    openLink(rawValue(AppLink::liveChat));
}

void StatusMenuOptionsHandler::showFaq() {
    openLink(rawValue(AppLink::faq));
}

void StatusMenuOptionsHandler::logout() {
    // The menu's own logout makes a control through makeFacade(); the overload lets a caller pass
    // one it already has.
    logout(makeFacade());
}

void StatusMenuOptionsHandler::logout(const std::shared_ptr<ZephControl>& zeph) {
    VelmoraService::logout(zeph, User(), ErrorSender(), EventTracker());
}
