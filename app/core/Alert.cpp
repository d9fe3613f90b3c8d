#include "app/core/Alert.h"

#include "app/core/Localization.h"
#include "app/core/SheetHost.h"
#include "app/core/StringHelpers.h"
#include "app/core/Workspace.h"
#include "platform/log/Log.h"

#include <vector>

std::string Alert::localized(const char* key) {
    return Localization::localizedString(key);
}

bool Alert::present(AlertPresenter::Completion handler, std::optional<WindowId> window) {
    if (!window)
        if (const auto host = SheetHost::shared())
            window = host->alertWindow();
    const auto presenter = AlertPresenter::shared();
    if (!window || !*window || !presenter) {
        platform::printLine("Alert \"" + nsAlert.messageText + "\" not shown: no window");
        return false;
    }
    if (handler)
        // What the answer starts (another alert, a page that does not open) shows on this window.
        handler = [shownOn = *window, handler = std::move(handler)](int response) {
            const SheetHost::AskingWindow asking(shownOn);
            handler(response);
        };
    presenter->beginSheet(nsAlert, *window, std::move(handler));
    return true;
}

void Alert::informational(const char* title, const char* message) {
    nsAlert.messageText = localized(title);
    nsAlert.informativeText = message ? localized(message) : std::string();
    nsAlert.alertStyle = AlertStyle::Informational;
}

void Alert::addButtons(std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        nsAlert.addButtonWithTitle(localized(key));
}

void Alert::showCritical(const std::string& title, const std::string& message) {
    nsAlert.messageText = title;
    nsAlert.informativeText = message;
    nsAlert.alertStyle = AlertStyle::Critical;
    present();
}

void Alert::showMessage(const std::string& title, const std::string& message) {
    nsAlert.messageText = title;
    nsAlert.informativeText = message;
    nsAlert.alertStyle = AlertStyle::Informational;
    addButtons({"ok"});
    present();
}

void Alert::showMessage(const std::string& title, std::shared_ptr<AlertAccessory> accessoryView) {
    nsAlert.messageText = title;
    nsAlert.alertStyle = AlertStyle::Informational;
    addButtons({"ok"});
    nsAlert.accessoryView = std::move(accessoryView);
    present();
}

void Alert::showCharacterLimitExceeded() {
    nsAlert.messageText = localized("Warning");
    nsAlert.informativeText = localized("character.limit.exceeded.messsage");
    nsAlert.alertStyle = AlertStyle::Informational;
    addButtons({"ok"});
    present();
}

void Alert::showDataStoreUpgraded() {
    nsAlert.messageText = localized("data.store.version.upgraded.alert.title");
    nsAlert.informativeText = localized("data.store.version.upgraded.alert.message");
    nsAlert.alertStyle = AlertStyle::Informational;
    present();
}

namespace {

// The paragraph that tells that the keys file cannot be read either; none without one.
std::string lostKeysLine(const std::optional<std::filesystem::path>& lostKeys) {
    if (!lostKeys)
        return {};
    return "\n\n" +
           Localization::localizedFormat("settings.another.user.no.keys %@", {lostKeys->string()});
}

} // namespace

void Alert::showSettingsOfAnotherUser(const std::filesystem::path& refused,
                                      const std::string& command,
                                      const std::optional<std::filesystem::path>& lostKeys) {
    nsAlert.messageText = localized("settings.another.user.title");
    nsAlert.informativeText =
        Localization::localizedFormat("settings.another.user.message %@", {refused.string()}) +
        lostKeysLine(lostKeys) + "\n\n" +
        Localization::localizedFormat("settings.another.user.give.back %@", {command});
    nsAlert.alertStyle = AlertStyle::Warning;
    addButtons({"ok"});
    present();
}

void Alert::showSettingsFolderOfAnotherUser(const std::string& variable,
                                            const std::filesystem::path& named,
                                            const std::filesystem::path& used,
                                            const std::optional<std::filesystem::path>& lostKeys) {
    nsAlert.messageText = localized("settings.another.user.title");
    nsAlert.informativeText =
        Localization::localizedFormat("settings.another.user.variable.message %@ %@ %@",
                                      {variable, named.string(), used.string()}) +
        lostKeysLine(lostKeys);
    nsAlert.alertStyle = AlertStyle::Warning;
    addButtons({"ok"});
    present();
}

void Alert::showError(const ErrorPresentation& error) {
    nsAlert = AlertContent{};
    nsAlert.messageText = error.localizedDescription;
    nsAlert.informativeText = error.localizedRecoverySuggestion;
    nsAlert.buttons = error.localizedRecoveryOptions;
    present([attempter = error.recoveryAttempter](int response) {
        if (response != AlertResponse::firstButton)
            return;
        const auto* entries = std::any_cast<std::vector<std::string>>(&attempter);
        if (entries && !entries->empty() && isValidURL(entries->front()))
            Workspace::shared()->openURL(entries->front());
    });
}

void Alert::dismissAttachedSheet() {
    const auto host = SheetHost::shared();
    if (!host)
        return;
    const auto window = host->firstWindow();
    if (window && host->attachedSheet(*window) == SheetHost::SheetKind::Panel)
        host->endSheet(*window, AlertResponse::stop);
}
