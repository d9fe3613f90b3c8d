/*
 * Turns connection, reachability, account and kill-switch notices into messages on the
 * notification bar, and carries out what their buttons ask. Connecting starts a single wait timer;
 * Redialing quietly stores its error and tracking properties; DialFailed stores them and shows the
 * failure; Connected and Disconnected clear the timer, the stored data and the page's messages.
 * error_ and utcProperties_ link a message to a later click, which is recognised by the message
 * id. Messages go out as posts to the default notification center, and clicks come back through
 * the delegate each message carries.
 */
#include "app/ui/main/ConnectionComponentsModel.h"

#include "app/account/SwitchAccountModel.h"
#include "app/account/UserNotificationCenter.h"
#include "app/account/VelmoraService.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/connection/ConnectionInfo.h"
#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/HelperComunicator.h"
#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/AppMainTab.h"
#include "app/core/ErrorSender.h"
#include "app/core/LinkDecoration.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/Networking.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/StringHelpers.h"
#include "app/core/User.h"
#include "app/core/Workspace.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/settings/AccountAlert.h"
#include "app/ui/settings/ConnectionAlert.h"

namespace {

using Event = EventTracker::Event;
using Color = NotificationBarModel::Color;

// An empty userInfo gives no value, while one whose entries are all of other types gives an empty
// map. The difference matters in utcAction, which asks for a troubleshoot only when there is a
// value.
std::optional<EventTracker::Properties> propertiesOf(const platform::Notification& notification) {
    if (notification.userInfo.empty())
        return std::nullopt;
    EventTracker::Properties properties;
    for (const auto& [key, value] : notification.userInfo)
        if (const auto* entry = std::any_cast<platform::DefaultsValue>(&value))
            properties.emplace(key, *entry);
    return properties;
}

// The page's own keys win over those of the notice: {"vpn_state": "a", "x": "b"} merged with
// {"vpn_state": "connecting"} keeps "x" and reports "connecting".
EventTracker::Properties withKeys(const std::optional<EventTracker::Properties>& properties,
                                  const EventTracker::Properties& own) {
    EventTracker::Properties merged = properties.value_or(EventTracker::Properties{});
    for (const auto& [key, value] : own)
        merged[key] = value;
    return merged;
}

// Opens a support address decorated with the link parameters; false when it is no address.
bool openSupport(const std::optional<std::string>& url) {
    // The optional is tested first, because the validity check dereferences it.
    if (!url || !isValidURL(*url))
        return false;
    const auto decorated = appendLinkParameters(*url);
    if (!decorated)
        return false;
    Workspace::shared()->openURL(*decorated);
    return true;
}

// The bar's message for a kill-switch failure: an unknown state names why, as the settings'
// line does, and an owed switch-off says that it is carried out once the helper answers.
const char* killSwitchFailureMessage(const KillSwitchFailure& failure) {
    // Tested before anything else, so a failure left by an earlier run gets this message whatever
    // its operation or cause.
    if (failure.leftByEarlierRun)
        return "killswitch.left.message";
    // With a known state the operation alone chooses the text, and the cause is not looked at.
    if (!failure.stateUnknown())
        return failure.operation == KillSwitchFailure::Operation::enable
                   ? "killswitch.failed.on.message"
                   : "killswitch.failed.off.message";
    const bool owed = failure.owed();
    switch (failure.cause) {
    case KillSwitchFailure::Cause::notMember:
        return owed ? "killswitch.owed.not.member.message" : "killswitch.failed.not.member.message";
    case KillSwitchFailure::Cause::refusesThisVersion:
        return owed ? "killswitch.owed.refuses.message" : "killswitch.failed.refuses.message";
    // Leaves the switch for the general texts below. So didNotAnswer with nothing owed gives
    // "killswitch.failed.unknown.message", while notMember with a switch-off owed gives
    // "killswitch.owed.not.member.message".
    case KillSwitchFailure::Cause::didNotAnswer:
        break;
    }
    return owed ? "killswitch.owed.message" : "killswitch.failed.unknown.message";
}

} // namespace

ConnectionComponentsModel::ConnectionComponentsModel(std::shared_ptr<ZephDashboardControl> zeph,
                                                     EventTracker eventTracker,
                                                     platform::NotificationCenter& center)
    : notify([](const std::string& message, const std::string& identifier) {
          UserNotificationCenter::current().showNotification(message, identifier);
      }),
      zeph_(std::move(zeph)), eventTracker_(std::move(eventTracker)), observers_(center) {
    observers_.add(notificationName(ZephNotificationName::sdkInitialized),
                   [this](const platform::Notification&) { zephInitialized(); });
    observers_.add(notificationName(ZephNotificationName::vpnState),
                   [this](const platform::Notification& notification) {
                       if (const auto* info = notification.objectAs<ConnectionInfo>())
                           zephStateDidChange(*info, propertiesOf(notification));
                   });
    observers_.add(Networking::reachabilityChangedNotification,
                   [this](const platform::Notification& notification) {
                       const auto* payload =
                           notification.objectAs<Networking::ReachabilityPayload>();
                       if (!payload)
                           return;
                       // A payload without this key is ignored rather than read as unreachable,
                       // which would show a false offline message.
                       const auto reachable = payload->find("reachable");
                       if (reachable != payload->end())
                           networkReachabilityChanged(reachable->second);
                   });
    observers_.add(notificationName(ZephNotificationName::credentialsRequired),
                   [this](const platform::Notification&) { credentialsRequired(); });
    observers_.add(notificationName(ZephNotificationName::keysUnavailable),
                   [this](const platform::Notification& notification) {
                       if (const auto* keys =
                               notification.objectAs<EngineRefusal::KeysUnavailable>())
                           keysUnavailable(*keys);
                   });
    observers_.add(User::loggedInChangedNotification,
                   [this](const platform::Notification& notification) {
                       const auto* loggedIn = notification.objectAs<bool>();
                       // Only a payload that says false hides the messages; a sign-in, or a notice
                       // without a bool, leaves them.
                       if (loggedIn && !*loggedIn)
                           hideBar();
                   });
    observers_.add(vpnAccountDidChangeNotification,
                   [this](const platform::Notification&) { hideBar(); });
    observers_.add(KillSwitchFailure::notificationName,
                   [this](const platform::Notification& notification) {
                       if (const auto* failure = notification.objectAs<KillSwitchFailure>())
                           killSwitchFailed(*failure);
                   });
    observers_.add(KillSwitchFailure::recoveredNotificationName,
                   [this](const platform::Notification&) { killSwitchRecovered(); });
    // A failure told before the page was made, or a switch-off owed since an earlier run.
    if (const auto failure = KillSwitch::outstandingFailure())
        killSwitchFailed(*failure);
}

// The pending time-out and the delegates of messages already posted share this flag and test it
// before they touch the model. It is cleared first, so that those which run later do nothing.
ConnectionComponentsModel::~ConnectionComponentsModel() {
    *alive_ = false;
    if (timer_)
        timer_->invalidate();
}

void ConnectionComponentsModel::trackViewTroubleshoot(
    const std::string& vpnState, bool isTimeout,
    const std::optional<EventTracker::Properties>& properties) {
    eventTracker_.track(Event::viewTroubleshoot,
                        withKeys(properties, {{"vpn_state", vpnState}, {"is_timeout", isTimeout}}));
}

// The state is passed in rather than read from the engine, so the event names the phase the
// message was about even if the tunnel has moved on since.
void ConnectionComponentsModel::trackStartTroubleshoot(
    const std::string& vpnState, const std::string& action,
    const std::optional<EventTracker::Properties>& properties) {
    eventTracker_.track(Event::startTroubleshoot,
                        withKeys(properties, {{"vpn_state", vpnState}, {"action", action}}));
}

void ConnectionComponentsModel::trackCancelTroubleshoot(
    const std::optional<EventTracker::Properties>& properties) {
    eventTracker_.track(Event::cancelTroubleshoot, withKeys(properties, {{"source", "topbar"}}));
}

void ConnectionComponentsModel::zephInitialized() {
    // Opens the detail for a tunnel that is already up when the engine becomes ready.
    if (zeph_ && zeph_->getCurrentVPNStatus() == zephsdk::ZephVPNState::connected &&
        presentConnectionDetail)
        presentConnectionDetail();
}

void ConnectionComponentsModel::zephStateDidChange(
    const ConnectionInfo& info, std::optional<EventTracker::Properties> userInfo) {
    switch (info.state) {
    case ZephConnectionState::Connected:
        // Clears the messages and timer of the attempt before the detail appears, so that no
        // time-out can follow a successful connection.
        reset();
        if (presentConnectionDetail)
            presentConnectionDetail();
        break;
    case ZephConnectionState::Connecting:
        // One wait covers the whole attempt. timer_ stays set even after it has fired, so a
        // repeated Connecting neither hides the time-out message nor starts a second wait; reset
        // and connectionFailed clear it for the next attempt.
        if (timer_)
            break;
        hideBar();
        // The error of the previous attempt must not be handed on with a troubleshoot request of
        // this one.
        error_.reset();
        timer_ = MainQueue::executor()->postAfter(waitTime, [this, alive = alive_] {
            if (*alive)
                timeout();
        });
        break;
    case ZephConnectionState::Redialing:
        // Nothing is shown during a redial. The data is kept for the time-out message, whose click
        // passes it on in the troubleshoot request.
        error_ = info.error;
        utcProperties_ = std::move(userInfo);
        break;
    case ZephConnectionState::Disconnected:
        reset();
        if (dismissPresented)
            dismissPresented();
        break;
    case ZephConnectionState::Disconnecting:
        break;
    case ZephConnectionState::DialFailed:
        connectionFailed(info, std::move(userInfo));
        break;
    case ZephConnectionState::UnableToAccessInternet:
        ConnectionAlert().showUnstableConnection();
        break;
    }
}

// Used for the two settled states, Connected and Disconnected. A dial failure does its own
// clearing, because it has to store a new error and show it.
void ConnectionComponentsModel::reset() {
    if (timer_) {
        // Invalidated before the handle is dropped, so the wait does not depend on the handle's
        // lifetime to end.
        timer_->invalidate();
        timer_.reset();
    }
    error_.reset();
    utcProperties_.reset();
    hideBar();
}

void ConnectionComponentsModel::connectionFailed(const ConnectionInfo& info,
                                                 std::optional<EventTracker::Properties> userInfo) {
    // Stops the wait first, so that a time-out message cannot appear on top of the failure; the
    // empty timer_ lets the next Connecting start a new wait.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    // The attempt is over, and its time-out with it: covered by the failure, the message would
    // come back when the failure is closed.
    platform::NotificationCenter::defaultCenter().post(NotificationBarModel::hideNotificationName,
                                                       NotificationBarModel::MessageIds{timeoutId});
    error_ = info.error;
    utcProperties_ = std::move(userInfo);
    // Stands before the test for an error, so the offer and the dismissal below also happen for a
    // failure that brings none.
    offerKillSwitchReconnect();
    if (dismissPresented)
        dismissPresented();
    if (!error_)
        return;
    // Built with empty button titles kept, unlike the time-out message; barMessage shows what that
    // changes.
    auto message = barMessage(utcId, *error_, true, Color::Red);
    trackViewTroubleshoot("disconnected", false, utcProperties_);
    post(message);
}

void ConnectionComponentsModel::timeout() {
    // The text comes from the app's error table and not from error_, which keeps the last redial's
    // error for the troubleshoot request. The attempt itself goes on; it is cancelled only when
    // the primary button is clicked.
    const AppError text = AppError::findAppError(timeoutErrorCode);
    auto message = barMessage(timeoutId, text, false, Color::Yellow);
    trackViewTroubleshoot("connecting", true, utcProperties_);
    post(message);
}

void ConnectionComponentsModel::offerKillSwitchReconnect() {
    // The helper's answer arrives on its thread; the firewall's is moved to the main executor
    // before the countdown prompt shows.
    FirewallManagerProtocol::shared()->helperStatus(
        [](bool installed) { HelperComunicator::afterFirewallCall(installed); });
}

void ConnectionComponentsModel::networkReachabilityChanged(bool reachable) {
    // During an attempt both directions are ignored: a drop is not announced, and a return does
    // not hide the attempt's own messages.
    if (zeph_ && zeph_->getCurrentVPNStatus() == zephsdk::ZephVPNState::connecting)
        return;
    if (reachable) {
        hideBar();
        return;
    }
    NotificationBarModel::Notification message;
    message.id = noInternetId;
    message.message = Localization::localizedString("no.internet");
    // The user cannot close this one; it goes when hideBar runs, for example when the network
    // returns or a new attempt starts.
    message.closeable = false;
    message.color = Color::Red;
    message.delegate = delegate();
    post(message);
}

void ConnectionComponentsModel::credentialsRequired() {
    const auto message = failureMessage(
        credentialsRequiredId, Localization::localizedString("connection.failed.credentials.title"),
        Localization::localizedString("connection.failed.credentials.message"));
    post(message);
    // The bar is of no use while the window is hidden, so the same text may also go out as a user
    // notification.
    notifyWhileHidden(message, UserNotificationCenter::connectionIdentifier);
}

void ConnectionComponentsModel::keysUnavailable(const EngineRefusal::KeysUnavailable& keys) {
    // When the keys belong to another user the message names that path; otherwise it names the
    // keys file that could not be read.
    const auto text = keys.anotherUsers
                          ? Localization::localizedFormat("connection.failed.keys.another.user %@",
                                                          {keys.anotherUsers->string()})
                          : Localization::localizedFormat("connection.failed.keys.unreadable %@",
                                                          {keys.keysFile.string()});
    const auto message = failureMessage(
        keysUnavailableId, Localization::localizedString("connection.failed.keys.title"), text);
    post(message);
    notifyWhileHidden(message, UserNotificationCenter::connectionIdentifier);
}

// Builds a closeable red message without buttons. notificationBarClicked has no branch for the ids
// used with it, so closing one has no further effect and is not tracked.
NotificationBarModel::Notification
ConnectionComponentsModel::failureMessage(const std::string& id, const std::string& title,
                                          const std::string& text) {
    NotificationBarModel::Notification message;
    message.id = id;
    message.title = title;
    message.message = text;
    message.closeable = true;
    message.color = Color::Red;
    message.delegate = delegate();
    return message;
}

void ConnectionComponentsModel::notifyWhileHidden(
    const NotificationBarModel::Notification& notification, const std::string& identifier) {
    // All three conditions must hold: the first window is hidden, the user allows VPN
    // notifications and a notify function is set. A title "A" and message "B" are sent as "A B".
    if (!DesktopApplication::shared()->firstWindowIsVisible() &&
        PreservedPreferences().allowVPNNotifications() && notify)
        notify(notification.title + " " + notification.message, identifier);
}

void ConnectionComponentsModel::killSwitchFailed(const KillSwitchFailure& failure) {
    // Each failure uses the same message id, which is how killSwitchRecovered can take it down
    // without knowing which failure it was.
    const auto message = failureMessage(
        killSwitchFailedId,
        Localization::localizedString(failure.leftByEarlierRun ? "killswitch.left.title"
                                                               : "killswitch.failed.title"),
        Localization::localizedString(killSwitchFailureMessage(failure)));
    post(message);
    notifyWhileHidden(message, UserNotificationCenter::killSwitchIdentifier);
}

void ConnectionComponentsModel::killSwitchRecovered() {
    // Names this one id because hideBar leaves it out; without this post, recovery would not clear
    // the message.
    platform::NotificationCenter::defaultCenter().post(
        NotificationBarModel::hideNotificationName,
        NotificationBarModel::MessageIds{killSwitchFailedId});
}

void ConnectionComponentsModel::notificationBarClicked(
    NotificationBarModel::Action action, const NotificationBarModel::Notification& notification) {
    using Action = NotificationBarModel::Action;
    // The two messages treat the secondary button differently. Here close counts as a cancel and
    // any other action runs utcAction; for the time-out only the primary button acts, and
    // secondary and close both count as a cancel.
    if (notification.id == utcId) {
        if (action == Action::close)
            trackCancelTroubleshoot(utcProperties_);
        else
            utcAction();
    } else if (notification.id == timeoutId) {
        if (action == Action::primary)
            timeoutAction();
        else
            trackCancelTroubleshoot(utcProperties_);
    }
}

void ConnectionComponentsModel::utcAction() {
    // The stored error may have been cleared since the message was shown, for instance by a new
    // attempt. The click then does nothing and is not tracked.
    if (!error_)
        return;
    // A copy, so the tracking at the end still has the text if one of the branches leads to error_
    // being cleared. An absent action becomes "" and takes the last branch.
    const std::string action = error_->action.value_or("");
    if (action == "expired") {
        AccountAlert().showAccountExpired(User(), PreservedPreferences(),
                                          AccountAlert::Source::connect, makeEventTracker());
    } else if (action == "support") {
        // Returning here skips the tracking below, so a support start is counted only when an
        // address was really opened.
        if (!openSupport(error_->url))
            return;
    } else if (action == "show-protocols-screen") {
        if (showProtocolSettings)
            showProtocolSettings();
    } else if (action == "show-locations-screen") {
        platform::NotificationCenter::defaultCenter().post(appShowControllerNotification,
                                                           AppMainTab::Locations);
    } else if (action == "logout") {
        VelmoraService::logout(zeph_, User(), ErrorSender(), makeEventTracker());
    } else {
        // Without properties no troubleshoot is requested and no start is tracked; an empty set is
        // enough to pass.
        if (!utcProperties_)
            return;
        platform::NotificationCenter::defaultCenter().post(
            requestTroubleshootNotification, TroubleshootRequest{utcProperties_, error_});
    }
    trackStartTroubleshoot("disconnected", action, utcProperties_);
}

void ConnectionComponentsModel::timeoutAction() {
    // The attempt is cancelled whatever the looked-up text says, even when neither a troubleshoot
    // nor a support page follows.
    if (zeph_)
        zeph_->cancelVPN();
    // Looked up again because the bar message carries only titles and text, not the action or the
    // address.
    const AppError text = AppError::findAppError(timeoutErrorCode);
    if (text.action.value_or("") == "troubleshoot") {
        trackStartTroubleshoot("connecting", "troubleshoot", utcProperties_);
        // Absent properties are replaced by an empty set, so unlike in utcAction the request goes
        // out in any case.
        platform::NotificationCenter::defaultCenter().post(
            requestTroubleshootNotification,
            TroubleshootRequest{utcProperties_.value_or(EventTracker::Properties{}), error_});
        return;
    }
    // The address is checked before the tracking, so a start is not reported for one that cannot
    // be opened.
    if (text.url && isValidURL(*text.url)) {
        trackStartTroubleshoot("connecting", "support", utcProperties_);
        openSupport(text.url);
    }
}

void ConnectionComponentsModel::post(const NotificationBarModel::Notification& notification) {
    platform::NotificationCenter::defaultCenter().post(NotificationBarModel::showNotificationName,
                                                       notification);
}

void ConnectionComponentsModel::hideBar() {
    // The page's own messages only: a notice of another part (the kill switch's failure, the
    // settings that are not saved) stays until its own end.
    platform::NotificationCenter::defaultCenter().post(
        NotificationBarModel::hideNotificationName,
        NotificationBarModel::MessageIds{noInternetId, timeoutId, utcId, credentialsRequiredId,
                                         keysUnavailableId});
}

NotificationBarModel::Notification ConnectionComponentsModel::barMessage(const std::string& id,
                                                                         const AppError& error,
                                                                         bool keepEmptyButtons,
                                                                         Color color) {
    const auto button = [keepEmptyButtons](const std::optional<std::string>& title) {
        // The whole "or" is the condition of the choice. With keepEmptyButtons an empty title
        // passes through unchanged, while an absent one stays absent; without it both give no
        // button. So a title "" stays "" in the dial failure and becomes absent in the time-out
        // message.
        return keepEmptyButtons || (title && !title->empty()) ? title : std::nullopt;
    };
    NotificationBarModel::Notification message;
    message.id = id;
    message.title = error.title.value_or("");
    message.message = error.message.value_or("");
    message.primaryButtonTitle = button(error.primaryCta);
    message.secondaryButtonTitle = button(error.secondaryCta);
    message.closeable = true;
    message.color = color;
    message.delegate = delegate();
    return message;
}

// Posted messages can outlive the model, so the callback holds its own share of the flag and looks
// at it before using this.
NotificationBarModel::Delegate ConnectionComponentsModel::delegate() {
    return [this, alive = alive_](NotificationBarModel::Action action,
                                  const NotificationBarModel::Notification& shown) {
        if (*alive)
            notificationBarClicked(action, shown);
    };
}
