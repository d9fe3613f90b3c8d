/*
 * Fills in an alert's texts and buttons, presents it, and acts on the chosen button in a
 * completion handler. The expired, disabled and password-changed alerts go through
 * presentAccountAlert, which can add a kill switch note and button; the others call present
 * directly. Two static dispatchers turn error codes into these alerts, using alert objects that
 * are temporaries or locals. The handlers therefore capture copies of what they need and never the
 * alert itself. Texts and buttons have to be complete before presenting.
 */
#include "app/ui/settings/AccountAlert.h"

#include "app/account/SwitchAccountModel.h"
#include "app/account/VelmoraService.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/ErrorSender.h"
#include "app/ui/settings/AlertSupport.h"
#include "platform/notifications/NotificationCenter.h"

#include <memory>

namespace {

// The codes the two dispatchers compare against. Both know the first two; the password code is
// handled by showReconnectRefused alone, and showAccountError ignores it.
constexpr std::int64_t accountExpiredCode = 701;
constexpr std::int64_t accountDisabledCode = 533;
constexpr std::int64_t passwordChangedCode = 999;

// The password-changed alert on screen, if any (main thread only). Its answer holds this mark,
// so the mark goes with the alert however it ends: answered, or with the window it was on.
std::weak_ptr<void> passwordChangedShown;

// True from two accounts up; with one there is nothing to switch to.
bool hasSeveralAccounts(const PreservedPreferences& preference) {
    return preference.vpnAccounts().size() > 1;
}

// Asks for the switcher through a notification, so the alerts need no reference to the window that
// shows it.
void showAccountSwitcher() {
    platform::NotificationCenter::defaultCenter().post(showVPNAccountsNotification);
}

} // namespace

void AccountAlert::showAccountExpired(User user, PreservedPreferences preference, Source source,
                                      EventTracker eventTracker) {
    nsAlert.messageText = localized("user.expire.popup.title");
    // An empty reason counts as none and falls back to the general message. The addition for
    // several accounts is appended afterwards, so it follows either text.
    const std::string reason = user.expiryReason();
    nsAlert.informativeText = reason.empty() ? localized("user.expire.message") : reason;
    nsAlert.alertStyle = AlertStyle::Informational;
    addButtons({"user.expire.popup.button.one", "user.expire.popup.button.two"});
    if (hasSeveralAccounts(preference)) {
        nsAlert.informativeText += localized("expiry.message.addition");
        addButtons({"user.expire.popup.button.three"});
    }
    const std::string via(rawValue(source));
    eventTracker.track(EventTracker::Event::expiryPopupShown,
                       EventTracker::Properties{{"via", via},
                                                {"billing_cycle", user.billingCycle()},
                                                {"payment_gateway", user.paymentGateway()}});
    // The lambda owns copies of the user, preferences and tracker, and is mutable so that the
    // tracker's copy is not const when events are recorded. The account count is checked again at
    // the answer, through the captured preferences.
    presentAccountAlert([user, preference, source, eventTracker, via](int response) mutable {
        if (response == AlertResponse::firstButton) {
            // Kept in a variable so that the "route_to" of the event is the very address that was
            // opened.
            const std::string address = alertsupport::memberAreaAddress(AppLink::renew);
            alertsupport::open(address);
            eventTracker.track(EventTracker::Event::expiryRenewClicked,
                               EventTracker::Properties{{"billing_cycle", user.billingCycle()},
                                                        {"payment_gateway", user.paymentGateway()},
                                                        {"via", via},
                                                        {"route_to", address}});
            eventTracker.track(
                EventTracker::Event::routeMemberArea,
                EventTracker::Properties{{"billing_cycle", user.billingCycle()},
                                         {"payment_gateway", user.paymentGateway()},
                                         {"account_status", std::string(rawValue(user.status()))},
                                         {"via", via}});
        } else if (response == AlertResponse::thirdButton && source != Source::login &&
                   hasSeveralAccounts(preference)) {
            showAccountSwitcher();
        }
    });
}

void AccountAlert::showAccountDisabled(PreservedPreferences preference) {
    informational("user.disable.popup.title", "user.disable.message");
    addButtons({"user.disable.popup.button.one", "user.disable.popup.button.two"});
    if (hasSeveralAccounts(preference))
        addButtons({"user.disable.popup.button.three"});
    // The second button has no branch, so it just closes the alert. The third is acted on only
    // while there are several accounts, matching the condition under which it was added.
    presentAccountAlert([preference](int response) {
        if (response == AlertResponse::firstButton)
            alertsupport::openPage(AppLink::liveChat);
        else if (response == AlertResponse::thirdButton && hasSeveralAccounts(preference))
            showAccountSwitcher();
    });
}

void AccountAlert::showGracePeriod(const std::string& paymentGateway, const std::string& via) {
    informational("alert.grace.period.title", "alert.grace.period.message");
    addButtons(
        {"alert.grace.period.primary.button.text", "alert.grace.period.secondary.button.text"});
    // Built once and captured by the handler, so the view and the click are recorded with the same
    // gateway and origin.
    const EventTracker::Properties properties{{"payment_gateway", paymentGateway}, {"via", via}};
    EventTracker().track(EventTracker::Event::viewGracePeriodPopup, properties);
    present([properties](int response) {
        if (response != AlertResponse::firstButton)
            return;
        EventTracker().track(EventTracker::Event::clickGracePeriodPopup, properties);
        alertsupport::open(alertsupport::memberAreaAddress(AppLink::updatePaymentInfo));
    });
}

void AccountAlert::showPasswordChanged() {
    if (!passwordChangedShown.expired())
        return;
    informational("alert.password.changed.title", "alert.password.changed.message");
    addButtons({"alert.password.changed.button.one", "alert.password.changed.button.two"});
    // The handler's copy keeps this mark alive after the method returns. If presenting fails,
    // passwordChangedShown is never set and the next request can try again. It is set after the
    // call, so if the handler has already run by then, the weak pointer still expires once the
    // handler and this local are gone.
    const auto shown = std::make_shared<bool>(true);
    if (presentAccountAlert([shown](int response) {
            // Cleared before logging out, as the running handler still holds the mark: without
            // this, a request made during the logout would count as a duplicate and be dropped.
            passwordChangedShown.reset();
            if (response == AlertResponse::firstButton)
                VelmoraService::logout(makeFacade(), User(), ErrorSender(), EventTracker());
        }))
        passwordChangedShown = shown;
}

void AccountAlert::showLiveChatSupport() {
    informational("live.chat.support.alert.title", "live.chat.support.alert.message");
    addButtons({"live.chat.support.alert.button.one", "live.chat.support.alert.button.two"});
    EventTracker().track(EventTracker::Event::viewLiveChatPopup,
                         EventTracker::Properties{{"via", "Login"}});
    present([](int response) {
        if (response != AlertResponse::firstButton)
            return;
        EventTracker().track(EventTracker::Event::routeLiveChat,
                             EventTracker::Properties{{"via", "Login"}});
        alertsupport::openPage(AppLink::liveChat);
    });
}

void AccountAlert::showUserNotMigratedToEmail(const std::string& username, const std::string& uuid,
                                              bool signsInWithEmail, LoginVia loginVia,
                                              EventTracker eventTracker) {
    // signsInWithEmail chooses the message and the "method" property, while loginVia goes only
    // into the events.
    informational("user.not.migrated.to.email.title",
                  signsInWithEmail ? "user.not.migrated.to.email.using.email.message"
                                   : "user.not.migrated.to.email.using.username.message");
    addButtons({"user.not.migrated.to.email.button.one", "Cancel"});
    // The user name and uuid are left out of the events; they are used only to build the migration
    // page's address.
    const EventTracker::Properties properties{{"login_via", std::string(rawValue(loginVia))},
                                              {"method", signsInWithEmail ? "email" : "username"}};
    eventTracker.track(EventTracker::Event::viewMigrationPopup, properties);
    present([username, uuid, eventTracker, properties](int response) mutable {
        if (response != AlertResponse::firstButton)
            return;
        eventTracker.track(EventTracker::Event::proceedMigration, properties);
        alertsupport::open(User().memberAreaURL(AppLink::migrate, username, uuid));
    });
}

// Static, so each branch builds a fresh alert whose killSwitchHolds_ is false: these alerts get no
// resume button. The user and preferences are default-constructed here, as the error brings only
// its code.
void AccountAlert::showAccountError(const std::optional<platform::Error>& error) {
    if (!error)
        return;
    if (error->code == accountExpiredCode)
        AccountAlert().showAccountExpired(User(), PreservedPreferences(), Source::connect,
                                          EventTracker());
    else if (error->code == accountDisabledCode)
        AccountAlert().showAccountDisabled(PreservedPreferences());
}

void AccountAlert::showReconnectRefused(const platform::Error& refusal, bool killSwitchHolds) {
    AccountAlert alert;
    // Has to be set before a show method is called, because presentAccountAlert reads it while
    // presenting.
    alert.killSwitchHolds_ = killSwitchHolds;
    if (refusal.code == accountExpiredCode)
        alert.showAccountExpired(User(), PreservedPreferences(), Source::connect, EventTracker());
    else if (refusal.code == accountDisabledCode)
        alert.showAccountDisabled(PreservedPreferences());
    else if (refusal.code == passwordChangedCode)
        alert.showPasswordChanged();
}

// Call this last, once the alert's own text and buttons are in place: the note is appended to the
// text, and the extra button's response is worked out from the number of buttons already there.
bool AccountAlert::presentAccountAlert(AlertPresenter::Completion handler) {
    if (!killSwitchHolds_)
        return present(std::move(handler));
    nsAlert.informativeText += "\n\n" + localized("alert.iks.refused.message");
    // Responses count up from firstButton, so the size before adding is the new button's offset.
    // With two buttons it is firstButton + 2, with three firstButton + 3. Taken after the
    // addition, it would be one too high and the button would do nothing.
    const int resume = AlertResponse::firstButton + static_cast<int>(nsAlert.buttons.size());
    nsAlert.addButtonWithTitle(localized("alert.iks.UTC.button.two"));
    return present([handler = std::move(handler), resume](int response) {
        if (response == resume)
            alertsupport::resumeInternet(AppPreferences(), EventTracker());
        // With two buttons of its own, an alert would see the resume button as a third button, the
        // place of the account switcher, so the handler gets stop instead. It is still called,
        // since showPasswordChanged clears its mark there.
        if (handler)
            handler(response == resume ? AlertResponse::stop : response);
    });
}
