#pragma once

#include "app/account/AccountAlerts.h"
#include "app/account/AutoConnectOnLaunch.h"
#include "app/account/DedicatedIpFetch.h"
#include "app/account/StartupRefresh.h"
#include "app/account/StartupStatus.h"
#include "app/account/VelmoraService.h"
#include "app/account/VersionCheck.h"
#include "app/core/AppPreferences.h"
#include "app/core/Networking.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/ZephControl.h"
#include "app/locations/CountryLookup.h"
#include "platform/dispatch/Executor.h"
#include "platform/notifications/NotificationCenter.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The start-up screen's model: which first screen to show (forced update, main screen or
// login) and the status changes that version replies, sign-in changes and connection states
// cause. It starts and holds the parts with jobs of their own: the 8-hour refresh
// (StartupRefresh), the dedicated-IP server (DedicatedIpFetch), the version replies
// (VersionCheck) and auto-connect on launch (AutoConnectOnLaunch). It observes the default
// notification centre on the main executor, so its handlers and its delegate always run there.
class InitialModel : public std::enable_shared_from_this<InitialModel> {
public:
    using Status = StartupStatus;

    // The start-up screen. Told on the main executor.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void initialModelStatusChanged(const Status& status) = 0;
        // Miniaturises the window of the delegate's view (nothing without one).
        virtual void miniaturizeWindow() = 0;
    };

    struct Collaborators {
        AppPreferences appPreferences;
        User user;
        std::shared_ptr<ZephControl> zeph;
        std::shared_ptr<CountryLookup> zephBPC;
        PreservedPreferences preference;
        std::shared_ptr<Networking> networkingManager;
        std::shared_ptr<AccountAlerts> alerts; // none: the account alerts are not shown
                                               // (the program gives CatalogueAccountAlerts)
    };

    static constexpr std::chrono::hours refreshInterval = StartupRefresh::interval;

    // Builds the model and starts it: refresh, the 8-hour refresh timer (ended with the model),
    // the observers.
    static std::shared_ptr<InitialModel> create(Collaborators collaborators);

    void setDelegate(std::weak_ptr<Delegate> delegate) { delegate_ = std::move(delegate); }

    // The engine is connecting or connected.
    bool isConnectedOrConnecting() const;
    // True when the bundle's data-store version differs from the stored one: the user was
    // logged out and the new version stored. A first launch stores the version and answers false.
    bool checkDataStoreVersion();
    // The first screen: a pending forced update, else signed in (and the dedicated-IP server is
    // fetched), else signed out.
    Status startupStatus();
    void refresh() { refresh_.refresh(); }
    void fetchDedicatedIpDetail() { dedicatedIp_->fetch(); }

    // The engine is ready: the recommended location and auto-connect on launch. Once per model,
    // whether the notification or the start's question found it ready first.
    void handleZephInitialized() { autoConnect_->handleZephInitialized(); }
    void handleLoggedInChanged(bool loggedIn);
    void handleUpdateApiResponse(const VelmoraService::VersionCheckPayload& payload) {
        versionCheck_.handleUpdateApiResponse(payload);
    }
    // A connection state of the app's coding (0 connected, 3 disconnected, 5 dial failed, ...)
    // and whether the user ended the connection.
    void handleStateChange(std::int64_t state, bool manualDisconnection);

private:
    explicit InitialModel(Collaborators collaborators);
    void start();
    void registerObservers();
    void tell(const Status& status);
    Status updateStatusOfStoredOffer(int verdict) const;

    Collaborators c_;
    std::weak_ptr<Delegate> delegate_;
    std::shared_ptr<platform::Executor> executor_;
    StartupRefresh refresh_;
    std::shared_ptr<DedicatedIpFetch> dedicatedIp_;
    VersionCheck versionCheck_;
    std::shared_ptr<AutoConnectOnLaunch> autoConnect_;
    std::vector<platform::ObserverToken> observers_;
};
