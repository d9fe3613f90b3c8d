#pragma once

#include "app/core/AlertContent.h"
#include "app/core/AlertPresenter.h"
#include "app/core/AppPreferences.h"
#include "app/core/ConnectionContext.h"
#include "app/core/ErrorPresentation.h"
#include "app/core/EventTracker.h"
#include "app/core/LocationServer.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/RawText.h"
#include "app/core/User.h"
#include "app/core/WindowId.h"
#include "app/locations/ZephBPC.h"
#include "platform/error/Error.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class AutoDialModel;
class ZephControl;
struct ConnectionInfo;

// One alert of the application, built by one of its builders and shown as a sheet through the
// installed AlertPresenter: on the first window of the SheetHost, unless the builder is given a
// window. Make a new Alert for every presentation; it may go away once shown (a handler captures
// what it needs). Main thread only: a completion that arrives on another thread (the engine's,
// the helper client's) is moved to the main executor before it shows an alert.
//
// The frame every builder follows:
// - titles, messages and button titles are string-table keys, looked up when built, except texts
//   a caller passes (used unchanged) and titles marked literal ("OK");
// - the style is what the builder sets, else Warning;
// - buttons answer 1000, 1001, 1002 in the order added; an alert without buttons shows one
//   default button whose answer is not acted on;
// - a builder that records an analytics event records it before it presents;
// - a handler gets the answer; answers it does not list do nothing. Pages open through the
//   Workspace (fixed links after appendLinkParameters, member-area pages through
//   User::memberAreaURL with the stored account's user name and uuid at the time of the press).
// "Connected properties" are the stored analytics properties of the last connect
// (AppPreferences::analyticsConnectedProperties) with the builder's own over them.
// With no window to show it on, the alert is not shown (a printed line says so).
class Alert {
public:
    // Where an account-expired alert comes from, written as its analytics "via"; `login` keeps
    // the third button from opening the account switcher.
    enum class Source { connect = 0, login = 1, appLaunch = 2, profile = 3 };
    // What the user typed to sign in, written as the analytics "login_via": the kind of name,
    // never the name itself.
    enum class LoginVia { email, username };

    Alert() = default;
    virtual ~Alert() = default;

    // The alert being built.
    AlertContent nsAlert;

    // Generic alerts.
    // Critical style, the caller's title and message, the default button, no handler.
    virtual void showCritical(const std::string& title, const std::string& message);
    // Informational, the caller's title and message, "OK", no handler.
    virtual void showMessage(const std::string& title, const std::string& message);
    // Informational, the caller's title and no message, the view below it, "OK", no handler.
    virtual void showMessage(const std::string& title,
                             std::shared_ptr<AlertAccessory> accessoryView);
    // "Warning" / "character.limit.exceeded.messsage", informational, "OK".
    virtual void showCharacterLimitExceeded();
    // "data.store.version.upgraded.alert.title" / "...message", informational, default button.
    virtual void showDataStoreUpgraded();
    // The error's texts and options (a Warning); on the first button, when the error's recovery
    // attempter is a list of texts whose first one is a valid web address, that address is
    // opened as it is.
    virtual void showError(const ErrorPresentation& error);
    void showError(const platform::Error& error) { showError(ErrorPresentation::of(error)); }

    // Account alerts. All informational.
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

    // Connection alerts. All connects go through the given facade; their answers are moved to
    // the main executor before they reach showAccountError or showConnectionError.
    // Another location is connected: records the view; the first button records the acceptance
    // (with the current location read again) and connects without the already-connected check,
    // replacing the current connection.
    virtual void showChangeLocation(std::shared_ptr<ZephControl> zeph,
                                    std::shared_ptr<ZephBPC::Server> server, ConnectVia connectVia,
                                    SelectedInterfaceScreen screen,
                                    ConnectionInitiatedBy initiatedBy,
                                    SelectedInterface selectedInterface, bool forceIKEv2);
    // This location is connected already: records the view; one default button.
    virtual void showSameLocation(ConnectVia connectVia, SelectedInterface selectedInterface,
                                  SelectedInterfaceScreen screen, const std::string& locationName);
    // The dedicated IP does not speak the chosen protocol (named in the message): the first
    // button connects it over IKEv2, with the already-connected check; the answer goes to
    // showConnectionError.
    virtual void showDedicatedProtocolNotSupported(std::shared_ptr<ZephControl> zeph,
                                                   PreservedPreferences preference,
                                                   std::shared_ptr<ZephBPC::Server> server);
    // A poor connection: the first button leaves the last connection's server out and connects
    // its location again; any other answer records the refusal.
    virtual void showSwitchServer(AppPreferences appPreference, EventTracker eventTracker,
                                  std::shared_ptr<ZephControl> zeph);
    // A connection failed while the kill switch blocks traffic; the countdown is the accessory.
    // Every answer stops the countdown; the first reconnects without the internet check, the
    // second switches the firewall off.
    virtual void showKillSwitchUnableToConnect(std::shared_ptr<AutoDialModel> autoDialView,
                                               AppPreferences appPreference,
                                               EventTracker eventTracker);
    // Cancel the attempt in progress: the first button switches the firewall off and cancels.
    void showVPNCancel(EventTracker eventTracker, std::shared_ptr<ZephControl> zeph);
    // The connection keeps dropping: the first button disconnects.
    virtual void showUnstableConnection();
    // What a dedicated IP is; "ok".
    virtual void showDedicatedIPInfo();
    // The answer of the dedicated-protocol fallback's connect: 701 and 533 as showAccountError,
    // -1001 the change-location alert, -1002 the same-location alert; anything else nothing.
    static void showConnectionError(const std::optional<platform::Error>& error,
                                    std::shared_ptr<ZephControl> zeph,
                                    std::shared_ptr<ZephBPC::Server> server);

    // Prompts: rating, referral and support.
    // Asks whether the connection did its job (no title): records the view, then for either
    // button the rating of the connection with the connected properties; the first button sets
    // desiredOutcomeAchieved first. The completion gets the answer (true for the first button),
    // only for the two buttons.
    virtual void showDesiredOutcome(const ConnectionInfo& connectionInfo,
                                    PreservedPreferences preference, AppPreferences appPreference,
                                    EventTracker eventTracker,
                                    std::function<void(bool)> completion);
    // Asks to rate the product; the first button sets ratedOnStore and opens the rating page.
    virtual void showRateOnStore(bool shownAsPopup, PreservedPreferences preference,
                                 EventTracker eventTracker);
    // Asks to refer a friend; the first button sets referredAFriend and opens the invite page.
    virtual void showReferAFriend(PreservedPreferences preference, User user,
                                  EventTracker eventTracker);
    // A support ticket was filed; "View ticket" opens its member-area page.
    virtual void showTicketSubmitted(const std::string& ticketId, User user);
    // Asks which location the user misses, with a comment field; the first button records the
    // comment. The completion runs once for every answer.
    virtual void showRequestLocation(const std::string& searchText, const std::string& searchFilter,
                                     std::function<void()> completion);
    // Offers the operating system's runtime-support download page.
    virtual void showRuntimeSupport();
    // The desktop could not open `address` (no browser or mail program): shows it and offers
    // "Copy Link", which calls `copy`.
    virtual void showLinkNotOpened(const std::string& address, std::function<void()> copy);

    // Settings confirmations, each on the settings window that asks.
    // Resets the account's settings on the first button.
    virtual void showClearPreferences(PreservedPreferences preference, WindowId window);
    // The kill switch can't change while connected; the default button.
    virtual void showKillSwitchCannotChange(WindowId window);
    // Turning automatic protocol off: the completion gets true for the first button, false for
    // any other answer.
    virtual void showAutomaticProtocolDisable(WindowId window,
                                              std::function<void(bool)> completion);
    // The language changes at the next start: the first button relaunches now.
    virtual void showChangeLanguage(WindowId window);

    // Quits and starts the application again, without asking about a live VPN connection: sets
    // the application's force-quit flag, starts the running program again with
    // ApplicationInstance::relaunchArgument (directly, never through a shell; the new instance
    // waits until this one has released its name, in place of `delay`), then asks the
    // application to quit. When the program can't be started, nothing quits.
    virtual void relaunchApplication(double delay);
    // The same with the program to start.
    static void relaunch(const std::filesystem::path& program);

    // Ends the sheet attached to the first window when it is an alert (a panel); it answers
    // -1000. Nothing otherwise.
    static void dismissAttachedSheet();

protected:
    // The localised text of a string-table key.
    static std::string localized(const char* key);
    // Shows nsAlert as a sheet on `window` (the first window when none is given); `handler` gets
    // the answer. False when there was no window to show it on.
    bool present(AlertPresenter::Completion handler = {}, std::optional<WindowId> window = {});
    // Title and message (none when null) from their keys, the informational style.
    void informational(const char* title, const char* message);
    // Buttons titled by the texts of their keys, in order.
    void addButtons(std::initializer_list<const char*> keys);
};

template <> struct RawTexts<Alert::Source> {
    static constexpr std::array<std::string_view, 4> values = {"connect", "login", "app launch",
                                                               "profile"};
};
template <> struct RawTexts<Alert::LoginVia> {
    static constexpr std::array<std::string_view, 2> values = {"email", "username"};
};
