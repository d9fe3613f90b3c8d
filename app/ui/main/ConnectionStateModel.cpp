/*
 * Reacts to connection and account notices by switching the dashboard's page and raising local
 * notices, alerts and prompts. The constructor does the wiring: state notices go to
 * zephStateDidChange, and disconnects go on to disconnected, which asks ConnectionModel for a
 * prompt. selectedPage is the state the parts share, since passwordChanged reads it to decide
 * whether to wait and the observer on it releases the waiting alert. Both a dismissal and a new
 * attempt set the page to 0, so either can bring that alert up.
 */
#include "app/ui/main/ConnectionStateModel.h"

#include "app/account/UserNotificationCenter.h"
#include "app/account/VelmoraService.h"
#include "app/cloud/ConnectionRatingSheet.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/connection/ConnectionInfo.h"
#include "app/connection/ReconnectRefusal.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/Localization.h"
#include "app/core/PreservedPreferences.h"
#include "app/ui/main/ConnectionComponentsModel.h"
#include "app/ui/settings/AccountAlert.h"
#include "app/ui/settings/PromptAlert.h"

ConnectionStateModel::ConnectionStateModel(ConnectionModel model,
                                           platform::NotificationCenter& center)
    : notify([](const std::string& message) {
          UserNotificationCenter::current().showNotification(message);
      }),
      model_(std::move(model)), observers_(center) {
    // Leaving the troubleshooting page shows a password-changed alert held back while it showed.
    pageObservation_ = selectedPage.observe([this](int page) {
        // The flag is cleared before the alert is shown, so one wait gives one alert, even after
        // several password notices.
        if (page == 0 && passwordChangedWaiting_) {
            passwordChangedWaiting_ = false;
            AccountAlert().showPasswordChanged();
        }
    });
    observers_.add(notificationName(ZephNotificationName::vpnState),
                   [this](const platform::Notification& notification) {
                       if (const auto* info = notification.objectAs<ConnectionInfo>())
                           zephStateDidChange(*info);
                   });
    // This handler uses no member of the model: the refusal itself carries the error and whether
    // the kill switch holds.
    observers_.add(notificationName(ZephNotificationName::reconnectRefused),
                   [](const platform::Notification& notification) {
                       if (const auto* refused = notification.objectAs<ReconnectRefusal>())
                           AccountAlert::showReconnectRefused(refused->error,
                                                              refused->killSwitchHolds);
                   });
    observers_.add(ConnectionComponentsModel::requestTroubleshootNotification,
                   [this](const platform::Notification& notification) {
                       using Request = ConnectionComponentsModel::TroubleshootRequest;
                       // A notice without a request still opens the page, with no properties and a
                       // null error. The handler is called before the page is selected, so the
                       // page has its details by the time it is switched to.
                       const auto* request = notification.objectAs<Request>();
                       if (configureTroubleshoot)
                           configureTroubleshoot(request ? request->utcProperties : std::nullopt,
                                                 request ? request->error : nullptr);
                       selectedPage = 1;
                   });
    observers_.add(ConnectionComponentsModel::dismissTroubleshootNotification,
                   [this](const platform::Notification&) { selectedPage = 0; });
    observers_.add(PreservedPreferences::passwordChangedNotification,
                   [this](const platform::Notification& notification) {
                       // A notice whose object is not a bool is ignored.
                       if (const auto* changed = notification.objectAs<bool>())
                           passwordChanged(*changed);
                   });
}

void ConnectionStateModel::zephStateDidChange(const ConnectionInfo& info) {
    switch (info.state) {
    case ZephConnectionState::Connected:
        if (PreservedPreferences().allowVPNNotifications() && notify)
            notify(Localization::localizedString("zeph.connected-notification.message"));
        break;
    case ZephConnectionState::Connecting:
        selectedPage = 0;
        break;
    case ZephConnectionState::Disconnected:
        disconnected(info);
        break;
    default:
        break;
    }
}

// The two parts test different things: a cancelled attempt gives no notice, yet a manual
// disconnect can still reach the prompt, while an unexpected drop can give a notice but no prompt.
// A logout also suppresses the prompt, but not the notice.
void ConnectionStateModel::disconnected(const ConnectionInfo& info) {
    // Private no longer, unless the kill switch goes on blocking traffic.
    if (!info.cancelled && PreservedPreferences().allowVPNNotifications() && notify)
        notify(Localization::localizedString(
            info.killSwitchHolds ? "zeph.disconnected-notification.kill-switch.message"
                                 : "zeph.disconnected-notification.message"));
    if (!info.manualDisconnection || VelmoraService::isLoggingOut())
        return;
    switch (model_.feedbackPrompt(info.connectionId)) {
    case ConnectionModel::PromptChoice::none:
        break;
    case ConnectionModel::PromptChoice::rateOnStore:
        PromptAlert().showRateOnStore(true, PreservedPreferences(), makeEventTracker());
        break;
    // The rating sheet follows only a bad answer. It is looked up when the answer arrives, and if
    // none is installed nothing more happens.
    case ConnectionModel::PromptChoice::desiredOutcome:
        PromptAlert().showDesiredOutcome(info, PreservedPreferences(), AppPreferences(),
                                         makeEventTracker(), [](bool good) {
                                             if (good)
                                                 return;
                                             if (auto sheet = ConnectionRatingSheet::installed())
                                                 sheet->show({});
                                         });
        break;
    }
}

// A false value is ignored and does not cancel an alert that is already waiting.
void ConnectionStateModel::passwordChanged(bool changed) {
    if (!changed)
        return;
    // Not over the troubleshooting page, whose advice (an expired account's Renew) comes from
    // the same check that marked the password changed: once the page is left.
    if (selectedPage.get() == 1) {
        passwordChangedWaiting_ = true;
        return;
    }
    AccountAlert().showPasswordChanged();
}
