#pragma once

#include "app/connection/ZephConnectionState.h"
#include "app/connection/ZephDashboardControl.h"
#include "app/core/AppPreferences.h"
#include "app/ui/main/MainQueueObservers.h"
#include "platform/error/Error.h"
#include "platform/observable/Observable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The big connect button: one click connects to the recommended location (or smart-connects),
// disconnects when the tunnel is up and does nothing while an attempt runs. The state animation
// under it plays a start animation then its loop for connecting (once per connection id) and
// connected, and a transition chosen by the last live state into the looping "disconnected". A
// status line tells the state in words and colour. Main thread only; notices and connect
// answers are moved there.
class ConnectButtonModel {
public:
    // Plays the named animation; the completion gets whether it ran to its end (false when a
    // later play interrupted it). A looping animation never completes.
    using Play = std::function<void(const std::string& name, bool loop,
                                    std::function<void(bool finished)> completion)>;

    ConnectButtonModel(std::shared_ptr<ZephDashboardControl> zeph, AppPreferences appPreference,
                       Play play,
                       platform::NotificationCenter& center =
                           platform::NotificationCenter::defaultCenter());

    // Text and theme colour name of the status line.
    platform::Observable<std::string> connectionStatus;
    platform::Observable<std::string> connectionStatusColor{std::string("Gray")};
    // Whether the status line says connected (a click then disconnects).
    platform::Observable<bool> connected{false};

    std::optional<std::string> playedConnectingForId;
    ZephConnectionState lastState = ZephConnectionState::Disconnected;

    // Applies Disconnected with the facade's connection id, then follows the notices.
    void viewDidLoad();
    void zephInitialized();
    void applyState(ZephConnectionState state, const std::optional<std::string>& connectionId);
    void connectButtonClicked();
    // A connect's answer, from any thread: 701, 533 and 999 show their account alert on the main
    // executor; anything else nothing.
    static void handleConnectError(const std::optional<platform::Error>& error);

private:
    void playThenLoop(const std::string& first, const std::string& loop);
    void setStatus(ZephConnectionState state);

    std::shared_ptr<ZephDashboardControl> zeph_;
    AppPreferences appPreference_;
    Play play_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::NotificationCenter& center_;
    std::unique_ptr<MainQueueObservers> observers_;
};
