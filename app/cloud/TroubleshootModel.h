#pragma once

#include "app/cloud/AppError.h"
#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/Networking.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/ZephControl.h"
#include "platform/observable/Observable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The model of the troubleshooting sheet shown after a connection attempt fails: it asks the
// account server whether the VPN account still works (once per connection attempt), picks one
// of six pieces of advice with its buttons, carries out the chosen remedy and reports each step.
// Main queue only; the account check completes there.
class TroubleshootModel : public std::enable_shared_from_this<TroubleshootModel> {
public:
    // Tells the connection pages to turn back from the sheet; no object.
    static constexpr const char* dismissTroubleshootNotification = "DismissTroubleshootForUTC";

    enum class AccountState { active, invalid, expired, disabled };
    // The "result" of "app_complete_troubleshoot".
    enum class Result { expired, disabled, invalid, switchServer };
    // The "solution" of "app_click_cta_troubleshoot".
    enum class Solution {
        switchLocation,
        switchProtocol,
        logout,
        renew,
        contactLivechat,
        contactSupport,
        cancel
    };
    // What a button does.
    enum class Action {
        none,
        cancel,            // "cancel", dismisses
        renewNow,          // "renew": the member area's renewal page
        liveChat,          // "contact livechat": the live-chat page, dismisses
        disablePrimary,    // "contact support": the live-chat page
        invalidPrimary,    // "logout"
        activePrimary,     // "switch location": the location list, dismisses
        resolutionPrimary, // as activePrimary
        activeTertiary,    // "contact support": the help article, dismisses
        openAppPreferences // "switch protocol": the settings' protocol tab, dismisses
    };

    struct Collaborators {
        std::shared_ptr<Networking> networkingManager; // Networking::shared() when null
        // The VPN facade for a logout; may answer nothing (no engine yet).
        std::function<std::shared_ptr<ZephControl>()> makeZeph;
        // Opens the settings window on its protocol tab.
        std::function<void()> showProtocolSettings;
    };

    static std::shared_ptr<TroubleshootModel> create(Collaborators collaborators);

    // What the sheet shows; every text is localised.
    platform::Observable<std::optional<std::string>> userStatusTitle;
    platform::Observable<std::optional<std::string>> userStatusMessage;
    platform::Observable<std::optional<std::string>> primaryButtonText;
    platform::Observable<std::optional<std::string>> secondaryButtonText;
    platform::Observable<std::optional<std::string>> tertiaryButtonText; // never set
    platform::Observable<Action> primaryAction{Action::none};
    platform::Observable<Action> secondaryAction{Action::none};
    platform::Observable<Action> tertiaryAction{Action::none};
    platform::Observable<bool> showUserStatusView{true};
    platform::Observable<bool> loading{false};
    // The help article of the current connection error.
    platform::Observable<std::optional<std::string>> supportArticleURL;

    // The connection attempt the last check ran for.
    std::optional<std::string> troublesootShownForConnectionID;

    // Set by the connection pages before the sheet shows: the failed attempt's analytics
    // properties, then its error. A new error replaces the help link: its valid link, or none.
    void setUtcProperties(std::optional<EventTracker::Properties> properties);
    void setError(std::optional<AppError> error);
    const std::optional<AppError>& error() const { return error_; }

    // The sheet appears: for a connection attempt other than the last one checked, the buttons
    // are reset and the account is checked again.
    void viewWillAppear();

    // POST "/user/login" with the stored VPN credentials; the account's state on the main queue.
    // The account's id as it is now is the one the advice's Renew link names: an expired
    // account is marked password-changed, which removes the stored id.
    void checkAccountStatus(std::function<void(AccountState)> completion);
    // The advice for the state, then its result report.
    void show(AccountState state);

    // Runs a button's action.
    void perform(Action action);

    void trackResult(Result result);
    void trackSolution(Solution solution);

    // The analytics properties of this check (the sheet's at its appearance).
    const std::optional<EventTracker::Properties>& utcProperties() const { return utcProperties_; }

private:
    struct CreateKey {};

public:
    TroubleshootModel(Collaborators collaborators, CreateKey);

private:
    void setAdvice(const char* title, const char* message, const char* primaryText, Action primary);
    void dismiss();

    Collaborators c_;
    AppPreferences appPreference_;
    PreservedPreferences preservedPreference_;
    EventTracker eventTracker_;
    User user_;
    std::optional<EventTracker::Properties> sheetUtcProperties_;
    std::optional<EventTracker::Properties> utcProperties_;
    std::optional<AppError> error_;
    std::optional<std::string> checkedAccountUuid_; // at the last account check
};

// "expired", "disabled", "invalid", "switch".
std::string rawValue(TroubleshootModel::Result result);
// "switch location", "switch protocol", "logout", "renew", "contact livechat",
// "contact support", "cancel".
std::string rawValue(TroubleshootModel::Solution solution);
