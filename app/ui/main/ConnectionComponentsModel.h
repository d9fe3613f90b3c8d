#pragma once

#include "app/cloud/AppError.h"
#include "app/connection/EngineRefusal.h"
#include "app/connection/ZephDashboardControl.h"
#include "app/core/EventTracker.h"
#include "app/ui/main/MainQueueObservers.h"
#include "app/ui/main/NotificationBarModel.h"
#include "platform/dispatch/Executor.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct ConnectionInfo;
struct KillSwitchFailure;

// The dashboard page's reaction centre for connection events: the 30-second connect time-out,
// the message bar's messages (no internet, timed out, failed, a connect or reconnect refused for
// want of VPN credentials or of the keys: taken down by the page's resets, the network's return,
// sign-out and an account switch, timed out also by the attempt's failure; the kill switch's, as
// KillSwitch tells it, also when told before the page was made: taken down only by its
// "recovered" notice, which follows the kill switch's next success and an owed switch-off carried
// out or held back by a connection, or by its close control) and their buttons, the detail panel
// while connected, the kill-switch reconnect offer and the unstable-connection alert. Every notice
// is handled on the main executor (the engine posts on its own thread). The page's screen fills
// `presentConnectionDetail` and `dismissPresented`.
class ConnectionComponentsModel {
public:
    static constexpr std::chrono::seconds waitTime{30};
    static constexpr const char* noInternetId = "NoInternetBar";
    static constexpr const char* timeoutId = "TimeoutNotification";
    static constexpr const char* utcId = "UtcNotification";
    static constexpr const char* killSwitchFailedId = "KillSwitchFailedNotification";
    static constexpr const char* credentialsRequiredId = "CredentialsRequiredNotification";
    static constexpr const char* keysUnavailableId = "KeysUnavailableNotification";
    // Object: a TroubleshootRequest.
    static constexpr const char* requestTroubleshootNotification = "RequestTroubleshootForUTC";
    // No object.
    static constexpr const char* dismissTroubleshootNotification = "DismissTroubleshootForUTC";
    static constexpr std::int64_t timeoutErrorCode = -408;

    // What the troubleshooting page is asked to show.
    struct TroubleshootRequest {
        std::optional<EventTracker::Properties> utcProperties;
        std::shared_ptr<const AppError> error;
    };

    explicit ConnectionComponentsModel(
        std::shared_ptr<ZephDashboardControl> zeph, EventTracker eventTracker,
        platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~ConnectionComponentsModel();
    ConnectionComponentsModel(const ConnectionComponentsModel&) = delete;
    ConnectionComponentsModel& operator=(const ConnectionComponentsModel&) = delete;

    // Presents the detail panel (the screen's "segueConnectionDetail").
    std::function<void()> presentConnectionDetail;
    // Takes down everything the page presented.
    std::function<void()> dismissPresented;
    // Opens the settings window on its protocol settings ("seguePreferences").
    std::function<void()> showProtocolSettings;
    // Shows a desktop notice of the identifier's kind (UserNotificationCenter's); by default the
    // desktop's notifications. The kill switch's failure has an identifier of its own, so it
    // neither replaces a connection notice nor is replaced by one; a refused connect is told as a
    // connection notice.
    std::function<void(const std::string& message, const std::string& identifier)> notify;

    // The three troubleshooting events; `properties` under the event's own keys.
    void trackViewTroubleshoot(const std::string& vpnState, bool isTimeout,
                               const std::optional<EventTracker::Properties>& properties);
    void trackStartTroubleshoot(const std::string& vpnState, const std::string& action,
                                const std::optional<EventTracker::Properties>& properties);
    void trackCancelTroubleshoot(const std::optional<EventTracker::Properties>& properties);

    // The reactions, as the observers call them on the main executor.
    void zephInitialized();
    void zephStateDidChange(const ConnectionInfo& info,
                            std::optional<EventTracker::Properties> userInfo);
    void networkReachabilityChanged(bool reachable);
    // A connect or reconnect was refused because no VPN credentials are stored: the red failure
    // message says to sign in again, whichever screen or menu asked for the connect.
    void credentialsRequired();
    // A connect or reconnect was refused because the engine has no secret key: the red failure
    // message says that no connection can be made until the keys' file or folder is the user's
    // own again (it belongs to another user), or until a start reads the keys file.
    void keysUnavailable(const EngineRefusal::KeysUnavailable& keys);
    // The kill switch could not be switched on or off (or the helper did not answer, so its
    // state is unknown): said on the message bar whatever the connection's state, and as a
    // desktop notice while the main window is not seen and VPN notifications are allowed.
    void killSwitchFailed(const KillSwitchFailure& failure);
    // What the kill switch told no longer holds (a later switch succeeded, or an owed switch-off
    // was carried out or is held back by a connection): its message leaves the bar, and only
    // that message.
    void killSwitchRecovered();
    void notificationBarClicked(NotificationBarModel::Action action,
                                const NotificationBarModel::Notification& notification);

    // The state the reactions keep (for the screen and tests).
    std::shared_ptr<const AppError> error() const { return error_; }
    const std::optional<EventTracker::Properties>& utcProperties() const { return utcProperties_; }
    bool timerArmed() const { return timer_ != nullptr; }

private:
    void reset();
    void connectionFailed(const ConnectionInfo& info,
                          std::optional<EventTracker::Properties> userInfo);
    void timeout();
    void offerKillSwitchReconnect();
    void utcAction();
    void timeoutAction();
    void post(const NotificationBarModel::Notification& notification);
    // Tells the bar's message as a desktop notice too while the main window is not seen and VPN
    // notifications are allowed: a hidden window's bar is not seen.
    void notifyWhileHidden(const NotificationBarModel::Notification& notification,
                           const std::string& identifier);
    // A red, closeable failure message of the page's own.
    NotificationBarModel::Notification
    failureMessage(const std::string& id, const std::string& title, const std::string& text);
    // Takes the page's own messages down (no internet, timed out, failed), waiting ones too.
    void hideBar();
    NotificationBarModel::Delegate delegate();
    NotificationBarModel::Notification barMessage(const std::string& id, const AppError& error,
                                                  bool keepEmptyButtons,
                                                  NotificationBarModel::Color color);

    std::shared_ptr<ZephDashboardControl> zeph_;
    EventTracker eventTracker_;
    std::shared_ptr<const AppError> error_;
    std::optional<EventTracker::Properties> utcProperties_;
    std::shared_ptr<platform::Timer> timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    MainQueueObservers observers_;
};
