#pragma once

#include "app/account/VelmoraService.h"
#include "app/core/AppPreferences.h"
#include "app/core/Networking.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/ZephControl.h"
#include "app/locations/CountryLookup.h"
#include "app/ui/settings/AccountAlerts.h"
#include "platform/dispatch/Executor.h"
#include "platform/notifications/NotificationCenter.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The start-up screen's model: which first screen to show (forced update, main screen or
// login), the version check and profile refresh at start and every 8 hours, the dedicated-IP
// server, auto-connect on launch once the engine is ready, and the status changes that version
// replies, sign-in changes and connection states cause. It observes the default notification
// centre on the main executor, so its handlers and its delegate always run there.
class InitialModel : public std::enable_shared_from_this<InitialModel> {
public:
    struct Status {
        enum class Kind {
            UpdateAvailable,
            ForceUpdateAvailable,
            LoggedIn,
            LoggedOut,
            AppUptoDate,
            ForceUpdateAvailableAndConnected,
        };
        Kind kind = Kind::LoggedOut;
        std::string version{};     // the two update cases only
        std::string releaseNote{}; // the two update cases only
        friend bool operator==(const Status&, const Status&) = default;
    };

    // The start-up screen. Told on the main executor.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void initialModelStatusChanged(const Status& status) = 0;
        // Miniaturises the window of the delegate's view (nothing without one).
        virtual void miniaturizeWindow() = 0;
    };

    // The body of the dedicated-IP reply; all keys required.
    struct DedicatedIPDetail {
        std::string ip;
        std::string host;
        std::string countryISO;
    };
    struct DedicatedIpResponseModel {
        DedicatedIPDetail dedicatedIPDetail;
        static const std::array<std::string_view, 1>& codingKeys();
    };

    struct Collaborators {
        AppPreferences appPreferences;
        User user;
        std::shared_ptr<ZephControl> zeph;
        std::shared_ptr<CountryLookup> zephBPC;
        PreservedPreferences preference;
        std::shared_ptr<Networking> networkingManager;
        std::shared_ptr<AccountAlerts> alerts; // none: the account alerts are not shown
                                               // (AccountAlerts::catalogue() shows them)
    };

    static constexpr std::chrono::hours refreshInterval{8};

    // Builds the model and starts it: refresh, the 8-hour refresh timer (ended with the model),
    // the value transformers, the observers.
    static std::shared_ptr<InitialModel> create(Collaborators collaborators);
    ~InitialModel();

    void setDelegate(std::weak_ptr<Delegate> delegate) { delegate_ = std::move(delegate); }

    // The engine is connecting or connected.
    bool isConnectedOrConnecting() const;
    // True when the bundle's data-store version differs from the stored one: the user was
    // logged out and the new version stored. A first launch stores the version and answers false.
    bool checkDataStoreVersion();
    // The first screen: a pending forced update, else signed in (and the dedicated-IP server is
    // fetched), else signed out.
    Status startupStatus();
    void refresh();
    void fetchDedicatedIpDetail();

    // The engine is ready: the recommended location and auto-connect on launch. Once per model,
    // whether the notification or the start's question found it ready first.
    void handleZephInitialized();
    void handleLoggedInChanged(bool loggedIn);
    void handleUpdateApiResponse(const VelmoraService::VersionCheckPayload& payload);
    // A connection state of the app's coding (0 connected, 3 disconnected, 5 dial failed, ...)
    // and whether the user ended the connection.
    void handleStateChange(std::int64_t state, bool manualDisconnection);
    void trackUpdateStatus(const std::string& availableVersion, bool forced);

private:
    explicit InitialModel(Collaborators collaborators);
    void start();
    void registerObservers();
    void tell(const Status& status);
    void handleConnectError(const std::optional<platform::Error>& error);
    void handleDedicatedIpReply(platform::objectstore::Result<DedicatedIpResponseModel> result);
    void storeDedicatedServer(std::shared_ptr<ZephBPC::Server> server,
                              std::optional<std::string> countryName);
    Status updateStatusOfStoredOffer(int verdict) const;

    Collaborators c_;
    std::weak_ptr<Delegate> delegate_;
    std::shared_ptr<platform::Executor> executor_;
    std::shared_ptr<platform::Timer> refreshTimer_;
    std::vector<platform::ObserverToken> observers_;
    // The engine's initialised work (auto-connect on launch) runs once per model.
    bool zephInitializedHandled_ = false;
};

// The version verdict: 0 an optional update exists, 1 a forced update exists, 2 up to date.
// The running version is the bundle's short version; versions compare numerically.
int updateStatus(const std::string& availableVersion, const std::string& forcedTillVersion);

// Numeric comparison of two version texts: runs of digits compare as numbers ("2.0.10" after
// "2.0.9"), everything else character by character. Negative, zero or positive.
int compareVersions(std::string_view a, std::string_view b);

// Registers the named value transformers the bindings use.
void registerValueTransformers();

void from_json(const platform::json::Json& json, InitialModel::DedicatedIpResponseModel& reply);
void to_json(platform::json::Json& json, const InitialModel::DedicatedIpResponseModel& reply);
