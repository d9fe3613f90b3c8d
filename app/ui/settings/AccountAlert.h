#pragma once

#include "app/account/AccountAlerts.h"
#include "app/core/Alert.h"
#include "app/core/EventTracker.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/RawText.h"
#include "app/core/User.h"
#include "platform/error/Error.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The account alerts: expired, disabled, grace period, password changed, live chat, a login
// still to move to e-mail, and the dispatcher of a connect's account errors. All informational.
class AccountAlert : public Alert {
public:
    // Where an account-expired alert comes from (app/account's AccountAlerts names it too).
    using Source = AccountAlertSource;
    // What the user typed to sign in, written as the analytics "login_via": the kind of name,
    // never the name itself.
    enum class LoginVia { email, username };

    // Expired: the account's expiry reason (else "user.expire.message"); with several VPN
    // accounts "expiry.message.addition" follows it and a third button opens the account
    // switcher (not from the login screen). Renew opens the member-area renew page, then records
    // its two events.
    virtual void showAccountExpired(User user, PreservedPreferences preference, Source source,
                                    EventTracker eventTracker);
    // Disabled: live chat, close, and with several VPN accounts the account switcher.
    void showAccountDisabled(PreservedPreferences preference);
    // Grace period: records its view; the first button records the click, then opens the
    // member-area payment page.
    virtual void showGracePeriod(const std::string& paymentGateway, const std::string& via);
    // Password changed elsewhere: the first button logs out. At most one is shown at a time; a
    // request while one is shown is dropped.
    virtual void showPasswordChanged();
    // Live chat offered at login: records its view; the first button records the route, then
    // opens the live-chat page.
    virtual void showLiveChatSupport();
    // A login that still signs in with a user name: "Proceed" records it, then opens the
    // member-area migration page built with the given name and uuid.
    virtual void showUserNotMigratedToEmail(const std::string& username, const std::string& uuid,
                                            bool signsInWithEmail, LoginVia loginVia,
                                            EventTracker eventTracker);
    // The account alert of a connect's error: 701 expired (source connect), 533 disabled;
    // anything else, or no error, shows nothing.
    static void showAccountError(const std::optional<platform::Error>& error);
    // The account alert of a refused automatic reconnect: 701 expired (source connect), 533
    // disabled, 999 password changed (none while one is shown); anything else ("already
    // connected", "no network") shows nothing. While the kill switch holds, the message goes on
    // to say that traffic stays blocked, and a last button, "Resume Internet", switches the
    // firewall off as the kill switch's reconnect alert does (the alert's own handler then hears
    // AlertResponse::stop).
    static void showReconnectRefused(const platform::Error& refusal, bool killSwitchHolds);

private:
    // Presents the account alert, with the kill switch's note and button when it holds.
    bool presentAccountAlert(AlertPresenter::Completion handler);

    bool killSwitchHolds_ = false;
};

template <> struct RawTexts<AccountAlert::LoginVia> {
    static constexpr std::array<std::string_view, 2> values = {"email", "username"};
};
