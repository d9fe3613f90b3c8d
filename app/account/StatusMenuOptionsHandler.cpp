#include "app/account/StatusMenuOptionsHandler.h"

#include "ZephBPC/api/ZephBPCManager.h"
#include "app/account/AccountCollaborators.h"
#include "app/account/VelmoraService.h"
#include "app/cloud/CloudSyncService.h"
#include "app/connection/Zeph.h"
#include "app/core/Alert.h"
#include "app/core/AnalyticsClient.h"
#include "app/core/AppLink.h"
#include "app/core/AppPreferences.h"
#include "app/core/ErrorSender.h"
#include "app/core/EventTracker.h"
#include "app/core/LinkDecoration.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/Networking.h"
#include "app/core/User.h"
#include "app/core/Workspace.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "frameworks/ZephCore/ZephConfiguration.h"
#include "platform/bundle/Bundle.h"

StatusMenuOptionsHandler::Services StatusMenuOptionsHandler::defaultServices() {
    Services services;
    services.reachability = [] { Networking::shared().startListening(); };
    services.errorReporting = [] { startErrorReporting(User()); };
    services.analytics = [] {
        AnalyticsClient::mainInstance()->start(AnalyticsClient::defaultOptions());
    };
    services.vpnEngine = [] { Zeph::configureSdk(User()); };
    services.inventoryLibrary = [] {
        auto configuration = std::make_shared<zephcore::ZephConfiguration>();
        configuration->secretKey = VelmoraKeys().zephSecretKeyMac();
        zephbpc::ZephBPCManager::Environment environment;
        environment.mainExecutor = MainQueue::executor();
        // The deployment's inventory addresses; empty ones leave the library's own.
        const auto bundle = platform::Bundle::main();
        if (auto api = bundle->string("Inventory API URL"); !api.empty())
            configuration->baseUrl = api;
        environment.objectStorageBaseUrl = bundle->string("Inventory Storage URL");
        zephbpc::ZephBPCManager::sharedInstanceWith(configuration, environment);
    };
    services.cloudSync = [] { CloudSyncService::shared().startCloudSync(); };
    return services;
}

StatusMenuOptionsHandler::StatusMenuOptionsHandler(Services services) {
    startServices(services);
}

void StatusMenuOptionsHandler::startServices(const Services& services) {
    for (const auto* step : {&services.reachability, &services.errorReporting, &services.analytics,
                             &services.vpnEngine, &services.inventoryLibrary, &services.cloudSync})
        if (*step)
            (*step)();
}

void StatusMenuOptionsHandler::checkForUpdate() {
    if (updateViewLoader_) {
        // Replaced on every check, as a freshly loaded view.
        updateView_ =
            updateViewLoader_(Localization::localizedString("update.check.alert.message"));
        Alert().showMessage(Localization::localizedString("update.check.alert.title"), updateView_);
    }
    VelmoraService::checkForUpdate(false, AppPreferences(), Networking::shared());
}

void StatusMenuOptionsHandler::openLink(std::string_view address) {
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
    logout(AccountCollaborators::current().makeZeph());
}

void StatusMenuOptionsHandler::logout(const std::shared_ptr<ZephControl>& zeph) {
    VelmoraService::logout(zeph, User(), ErrorSender(), EventTracker());
}
