#pragma once

#include "app/connection/ConnectedInfo.h"
#include "app/connection/ZephConnectionState.h"
#include "app/connection/ZephDashboardControl.h"
#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/MainQueueObservers.h"
#include "platform/dispatch/Executor.h"
#include "platform/observable/Observable.h"

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The connected-location card: the location connected to (as the engine reports it, fetched
// once per connection id), connecting to, or recommended; "VPN IP: " with the address and a
// clock of the time connected, refreshed every second; the favourite button; and the offer to
// end another session on the account's dedicated IP when a dedicated-IP connection came up with
// another address. Main thread only; notices and the engine's answers are moved there.
class ConnectionLocationModel {
public:
    // Which of the card's three animations the screen runs.
    enum class Look { connected, connecting, disconnected };
    // Offers to end the other session on the dedicated IP (the account screens' sheet).
    using ShowKillDedicatedSession = std::function<void(const std::string& serverIp)>;

    ConnectionLocationModel(std::shared_ptr<ZephDashboardControl> zeph,
                            std::shared_ptr<ZephBPC> bpc, EventTracker eventTracker,
                            platform::NotificationCenter& center =
                                platform::NotificationCenter::defaultCenter());
    ~ConnectionLocationModel();

    platform::Observable<std::shared_ptr<ZephBPC::Server>> location;
    platform::Observable<bool> loadingLocation{false};
    platform::Observable<bool> buttonFavoriteHidden{false};
    platform::Observable<std::string> buttonFavoriteImage;
    platform::Observable<std::optional<std::string>> ip;
    platform::Observable<std::optional<std::string>> connectedTime;
    platform::Observable<Look> look{Look::disconnected};

    std::string connectedIp;
    std::optional<std::string> locationLoadedForId;
    ShowKillDedicatedSession showKillDedicatedSession;

    void viewDidLoad();
    // Applies the state of the engine's status, and tells `look` again if it stays.
    void viewWillAppear();
    void applyState(ZephConnectionState state);
    void favoriteButtonClicked();
    void getConnectedLocation();
    void showConnectedLocation(const platform::objectstore::Result<ConnectedInfo>& reply);

    std::shared_ptr<ZephBPC::Server> currentServer() const;
    std::string favoriteImageName() const;
    // The time since the tunnel came up (now when the engine does not say), as "HH:MM:SS".
    std::optional<std::string> connectedTimeText() const;
    void toggleFavorite();
    bool connectedIpMatchesDedicatedIp(const std::string& ipText) const;
    // A city: "name, code"; any other server its name; anything else no value.
    static std::optional<std::string> serverDisplayName(const std::any& value);

    static std::string positionalTime(std::chrono::seconds elapsed);

private:
    void startConnectedClock();
    void stopClock();
    ZephConnectionState stateOfStatus() const;

    std::shared_ptr<ZephDashboardControl> zeph_;
    AppPreferences appPreference_;
    std::shared_ptr<ZephBPC> bpc_;
    PreservedPreferences preservedPreference_;
    User user_;
    EventTracker eventTracker_;
    std::shared_ptr<platform::Timer> timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::NotificationCenter& center_;
    std::unique_ptr<MainQueueObservers> observers_;
};
