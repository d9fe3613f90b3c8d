/*
 * Drives the connect button's animation and status line from the connection state, and turns a
 * click into a connect or disconnect. viewDidLoad sets the starting picture and then subscribes;
 * state notices and the engine-ready notice both end in applyState, which picks the animation and
 * then calls setStatus for the text. Clicks take another path: they ask the engine for its status
 * at that moment, and the outcome shows up through later notices.
 */
#include "app/ui/main/ConnectButtonModel.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/connection/ConnectionInfo.h"
#include "app/connection/Zeph.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/ConnectionContext.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/ui/settings/AccountAlert.h"

ConnectButtonModel::ConnectButtonModel(std::shared_ptr<ZephDashboardControl> zeph,
                                       AppPreferences appPreference, Play play,
                                       platform::NotificationCenter& center)
    : connectionStatus(Localization::localizedString("vpn.disconnected")), zeph_(std::move(zeph)),
      appPreference_(std::move(appPreference)), play_(std::move(play)), center_(center) {}

void ConnectButtonModel::viewDidLoad() {
    // Comes before the subscription, so this starting state cannot overwrite one that a notice has
    // brought. With lastState still Disconnected it goes straight to the looping "disconnected",
    // with no transition.
    applyState(ZephConnectionState::Disconnected,
               zeph_ ? zeph_->connectionInfo().connectionId : std::nullopt);
    observers_ = std::make_unique<MainQueueObservers>(center_);
    observers_->add(notificationName(ZephNotificationName::vpnState),
                    [this](const platform::Notification& notification) {
                        if (const auto* info = notification.objectAs<ConnectionInfo>())
                            applyState(info->state, info->connectionId);
                    });
    observers_->add(notificationName(ZephNotificationName::sdkInitialized),
                    [this](const platform::Notification&) { zephInitialized(); });
}

// Catches up with the engine's real status once it is ready; whatever is neither connected nor
// connecting counts as Disconnected.
void ConnectButtonModel::zephInitialized() {
    if (!zeph_)
        return;
    const auto status = zeph_->getCurrentVPNStatus();
    const auto id = zeph_->connectionInfo().connectionId;
    if (status == zephsdk::ZephVPNState::connected)
        applyState(ZephConnectionState::Connected, id);
    else if (status == zephsdk::ZephVPNState::connecting)
        applyState(ZephConnectionState::Connecting, id);
    else
        applyState(ZephConnectionState::Disconnected, id);
}

void ConnectButtonModel::applyState(ZephConnectionState state,
                                    const std::optional<std::string>& connectionId) {
    switch (state) {
    case ZephConnectionState::Connected:
        lastState = ZephConnectionState::Connected;
        playThenLoop("connected_start", "connected_loop");
        break;
    case ZephConnectionState::Connecting:
        lastState = ZephConnectionState::Connecting;
        // Connecting notices for ids "a", "a", "b" start the animation at the first and third;
        // restarting it on each repeat would make it jump. The status line is still set every
        // time.
        if (connectionId != playedConnectingForId) {
            playedConnectingForId = connectionId;
            playThenLoop("connecting_start", "connecting_loop");
        }
        break;
    case ZephConnectionState::Disconnected:
    case ZephConnectionState::DialFailed:
        // lastState is read but not changed here, so it keeps the last live state: Connecting
        // followed by DialFailed plays "connecting_to_disconnected".
        if (lastState == ZephConnectionState::Connected)
            playThenLoop("connected_to_disconnected", "disconnected");
        else if (lastState == ZephConnectionState::Connecting)
            playThenLoop("connecting_to_disconnected", "disconnected");
        else if (play_)
            play_("disconnected", true, {});
        break;
    // Returning skips setStatus, so the text and animation of the previous state stay; a redial
    // goes on showing "connecting".
    case ZephConnectionState::Redialing:
    case ZephConnectionState::Disconnecting:
    case ZephConnectionState::UnableToAccessInternet:
        return;
    }
    setStatus(state);
}

void ConnectButtonModel::playThenLoop(const std::string& first, const std::string& loop) {
    if (!play_)
        return;
    // The loop follows only when the first animation ran to its end. One interrupted by a newer
    // play reports false, and starting its loop then would replace the newer animation. The name
    // is captured by value because the reference parameter is gone by the time of the completion.
    play_(first, false, [this, alive = alive_, loop](bool finished) {
        if (finished && *alive && play_)
            play_(loop, true, {});
    });
}

void ConnectButtonModel::setStatus(ZephConnectionState state) {
    // These defaults serve both Disconnected and DialFailed.
    const char* key = "vpn.disconnected";
    const char* color = "OnBackground";
    if (state == ZephConnectionState::Connected) {
        key = "vpn.connected";
        color = "Favorites";
    } else if (state == ZephConnectionState::Connecting) {
        key = "vpn.connecting";
    }
    connectionStatus.set(Localization::localizedString(key));
    connectionStatusColor.set(color);
    connected.set(state == ZephConnectionState::Connected);
}

void ConnectButtonModel::connectButtonClicked() {
    if (!zeph_)
        return;
    // A click during an attempt is ignored, so it cannot start a second one; every status other
    // than these two leads to a connect.
    switch (zeph_->getCurrentVPNStatus()) {
    case zephsdk::ZephVPNState::connecting:
        return;
    case zephsdk::ZephVPNState::connected:
        zeph_->disconnectVPN();
        return;
    default:
        break;
    }
    if (auto server = appPreference_.recommendedServer()) {
        // Read before the call, because the order in which arguments are evaluated is unspecified
        // and the server may already have been moved from.
        const auto via = connectVia(server->type);
        zeph_->connectToServer(std::move(server), SelectedInterface::Recommended, via,
                               SelectedInterfaceScreen::Dashboard, ConnectionInitiatedBy::User,
                               true, handleConnectError);
    } else {
        zeph_->smartConnect(SelectedInterface::SmartConnect, ConnectVia::SmartConnect,
                            SelectedInterfaceScreen::Dashboard, ConnectionInitiatedBy::User, true,
                            handleConnectError);
    }
}

void ConnectButtonModel::handleConnectError(const std::optional<platform::Error>& error) {
    if (!error)
        return;
    // The code is copied out so that the posted task does not depend on the caller's error object;
    // other codes are dropped before anything is queued.
    const auto code = error->code;
    if (code != Zeph::accountExpiredCode && code != Zeph::accountDisabledCode &&
        code != Zeph::passwordChangedCode)
        return;
    MainQueue::executor()->post([code] {
        if (code == Zeph::accountExpiredCode)
            AccountAlert().showAccountExpired(User(), PreservedPreferences(),
                                              AccountAlert::Source::connect, makeEventTracker());
        else if (code == Zeph::accountDisabledCode)
            AccountAlert().showAccountDisabled(PreservedPreferences());
        else
            AccountAlert().showPasswordChanged();
    });
}
