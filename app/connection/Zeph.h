#pragma once

#include "app/connection/ConnectedInfo.h"
#include "app/connection/ConnectionInfo.h"
#include "app/connection/DataTransmission.h"
#include "app/connection/ZephDashboardControl.h"
#include "app/connection/ZephLocations.h"
#include "app/connection/ZephManagerProtocol.h"
#include "app/core/AppPreferences.h"
#include "app/core/ConnectionContext.h"
#include "app/core/ErrorSender.h"
#include "app/core/EventTracker.h"
#include "app/core/LocationServer.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/ZephControl.h"
#include "app/locations/ZephBPC.h"
#include "platform/error/Error.h"
#include "platform/objectstore/Result.h"

#include <functional>
#include <memory>
#include <optional>

class Networking;
class NetworkingProtocol;

namespace zephsdk {
class ZephManager;
}

// The application's facade over the VPN engine. Every screen that starts a connection goes
// through it. A facade is cheap and keeps nothing between calls (makeZeph builds one): each call
// reads the stores afresh, and all facades share the engine's manager (set up once by
// ZephEngineSetup).
//
// Threads: the entry points run their checks on the caller's thread; completions and the
// engine's answers run on the thread that finishes the work (the inventory bridge's or the
// engine's), without a hop to the main thread. Callers that touch observable state move to the
// main executor themselves. Notifications are posted synchronously on the poster's thread.
//
// The account and start-up models reach it as ZephControl, the dashboard as ZephDashboardControl.
class Zeph : public ZephDashboardControl, public std::enable_shared_from_this<Zeph> {
public:
    using SelectedInterface = ::SelectedInterface;
    using ConnectVia = ::ConnectVia;
    using SelectedInterfaceScreen = ::SelectedInterfaceScreen;
    using ConnectionInitiatedBy = ::ConnectionInitiatedBy;
    using ConnectionInfo = ::ConnectionInfo;
    using ConnectedInfo = ::ConnectedInfo;
    using DataTransmission = ::DataTransmission;
    using LastConnection = AppPreferences::LastConnection;
    using Server = std::shared_ptr<ZephBPC::Server>;
    class StateListener;

    // A connect request's answer, called exactly once: nothing when the engine accepted the
    // attempt (the delegate reports how it goes), else the error that stopped it.
    using Completion = std::function<void(std::optional<platform::Error>)>;
    using ConnectedLocationCompletion =
        std::function<void(platform::objectstore::Result<ConnectedInfo>)>;

    // Error domains and codes of the refusals.
    static constexpr const char* connectionDomain = "Connection";
    static constexpr std::int64_t sameServerCode = -1002;
    static constexpr std::int64_t otherServerCode = -1001;
    static constexpr const char* networkDomain = "Network";
    static constexpr std::int64_t noNetworkCode = -1000;
    static constexpr const char* userStatusDomain = "UserStatus";
    static constexpr std::int64_t accountExpiredCode = 701;
    static constexpr std::int64_t accountDisabledCode = 533;
    static constexpr std::int64_t passwordChangedCode = 999;
    static constexpr const char* velmoraErrorDomain = "VelmoraError";
    static constexpr std::int64_t protocolNotSupportedCode = 1111;
    // A request the engine refused without saying why, or could not be prepared.
    static constexpr std::int64_t unknownErrorCode = -1;
    // Failures of the recommended and the connected location (4002, 4007-4010).
    static constexpr const char* recommendationDomain = ZephLocations::recommendationDomain;

    Zeph(std::shared_ptr<ZephManagerProtocol> zephManager, ErrorSender errorSender,
         std::shared_ptr<ZephBPC> zephBPC, User user, AppPreferences appPreference,
         EventTracker eventTracker, PreservedPreferences preservedPreferences,
         std::shared_ptr<NetworkingProtocol> networkingManager);
    ~Zeph() override = default;

    // Connect entry points. Both post "ZephVPNConnectionRequestedNotification" first.
    // connectToServer: a country or city is looked up through the inventory bridge, a dedicated
    // IP dials its host (IKEv2 only), the fastest server goes through smart connect.
    void connectToServer(Server server, ConnectVia connectVia,
                         SelectedInterfaceScreen selectedInterfaceScreen,
                         ConnectionInitiatedBy connectionInitiatedBy,
                         SelectedInterface selectedInterface, bool forceIKEv2,
                         bool checkAlreadyConnected, Completion completion) override;
    // The engine's own choice among the smart-connect servers, dialled over IPSEC.
    void smartConnect(ConnectVia connectVia, SelectedInterfaceScreen selectedInterfaceScreen,
                      ConnectionInitiatedBy connectionInitiatedBy,
                      SelectedInterface selectedInterface, bool checkAlreadyConnected,
                      Completion completion);

    // The lookups' continuations.
    void
    connectToCountry(platform::objectstore::Result<std::shared_ptr<zephcore::ZephCountry>> found,
                     const LastConnection& request, bool checkAlreadyConnected,
                     Completion completion);
    void connectToCity(platform::objectstore::Result<std::shared_ptr<zephcore::ZephCity>> found,
                       const LastConnection& request, bool checkAlreadyConnected,
                       Completion completion);

    // The protocol of a dedicated-IP connection: IKEV when automatic protocol is on, IKEv2 is
    // chosen or `forceIKEv2`; none otherwise.
    virtual std::shared_ptr<zephcore::ZephProtocol> protocolForConnection(bool forceIKEv2) const;
    // Sets the protocol options and server filters of a country or city connection.
    std::shared_ptr<zephsdk::ZephProperties>
    configureProperties(std::shared_ptr<zephsdk::ZephProperties> properties,
                        const LastConnection& request) const;

    // The pre-connect checks, the bookkeeping and the engine's connect. Refusals, in order:
    // already connected or connecting (with `checkAlreadyConnected`: -1002 to the same server,
    // -1001 to another), no network (-1000), account expired (701), account disabled (533),
    // password changed (999). Then the "app_ttc" timer starts, a new connection id and the
    // request's last connection are stored, and the engine is asked to connect.
    void connectWithProperties(std::shared_ptr<zephsdk::ZephProperties> properties,
                               ConnectVia connectKind, const LastConnection& request,
                               bool checkAlreadyConnected, Completion completion);
    // The engine refused the connect: 5043 and 5104 count as no error (the previous connection
    // id is restored); any other error restores the previous last connection, is reported and
    // goes to the caller; a missing error completes with VelmoraError -1. Missing credentials
    // (5010) and a missing secret key (5001) are also told through EngineRefusal, whoever asked.
    void handleConnectError(const std::optional<platform::Error>& error,
                            const std::optional<std::string>& previousConnectionId,
                            const LastConnection& request,
                            const std::optional<LastConnection>& previousLastConnection,
                            ConnectVia connectKind, const zephsdk::ZephProperties& properties,
                            const Completion& completion);
    // Reports an engine refusal (not 5043 or 5104) with its type, target and protocol.
    virtual void reportConnectError(const platform::Error& error, ConnectVia connectKind,
                                    const zephsdk::ZephProperties& properties);
    // The engine accepted the connect: tracks "app_connect", then completes without an error.
    void trackConnectRequest(const zephsdk::ZephProperties& properties,
                             const Completion& completion);

    // The connection as the engine sees it now. Synchronous.
    ConnectionInfo connectionInfo() const override;
    std::optional<std::chrono::system_clock::time_point> getConnectedTime() const override;
    // "City, country" of the details, the city alone, or the details' country.
    static std::optional<std::string> locationName(const zephsdk::ZephConnectionDetails& details);

    // Asks the engine for its recommended location (not while connected) and stores it as
    // AppPreferences::recommendedServer (ZephLocations).
    void updateRecommendedLocation() override;
    // Where the tunnel ended up; also refreshes the stored last connection. The completion runs
    // once, on the engine's thread (ZephLocations).
    void getConnectedLocation(ConnectedLocationCompletion completion) override;

    // Gives the engine the user's connect-on-demand rules.
    void updateOnDemandConfiguration() override;

    // The pre-connect refusals, in the order connectWithProperties checks them. Already
    // connected or connecting: -1002 to `requested` (the same name), -1001 to another.
    std::optional<platform::Error> alreadyConnectedRefusal(const Server& requested) const;
    // No network (-1000).
    std::optional<platform::Error> networkRefusal() const;
    // Account expired (701) or disabled (533), password changed (999).
    std::optional<platform::Error> accountRefusal() const;

    // Forgets the engine's VPN credentials (signing out does it too).
    void clearCredential();

    // ZephControl.
    zephsdk::ZephVPNState getCurrentVPNStatus() const override;
    // The current delegate has been told that the engine is initialised.
    bool isInitialized() const override;
    void setZephCredential(std::shared_ptr<zephsdk::ZephCredential> credential) override;
    void disconnectVPN() override;
    void cancelVPN() override;
    void reconnectVPN() override;
    bool hasLastConnection() const override;
    void setDoCheckInternetConnectivity(bool check) override;
    // AutomaticReconnect's.
    std::optional<platform::Error> reconnectAutomatically() override;
    // Off whatever the setting; a connection ending later does not switch it off again.
    void disableKillSwitch() override;
    void connectToServer(std::shared_ptr<ZephBPC::Server> server,
                         SelectedInterface selectedInterface, ConnectVia connectVia,
                         SelectedInterfaceScreen screen, ConnectionInitiatedBy initiatedBy,
                         bool checkAlreadyConnected, ConnectCompletion completion) override;
    void smartConnect(SelectedInterface selectedInterface, ConnectVia connectVia,
                      SelectedInterfaceScreen screen, ConnectionInitiatedBy initiatedBy,
                      bool checkAlreadyConnected, ConnectCompletion completion) override;

    std::shared_ptr<ZephManagerProtocol> zephManager;
    ErrorSender errorSender;
    std::shared_ptr<ZephBPC> zephBPC;
    User user;
    AppPreferences appPreference;
    EventTracker eventTracker;
    PreservedPreferences preservedPreferences;
    std::shared_ptr<NetworkingProtocol> networkingManager;

private:
    void smartConnectRequest(const LastConnection& request, bool checkAlreadyConnected,
                             Completion completion);
    // A looked-up country or city: its protocol options and filters, then the connect.
    void connectToLocation(std::shared_ptr<zephsdk::ZephProperties> properties,
                           ConnectVia connectKind, const LastConnection& request,
                           bool checkAlreadyConnected, Completion completion);
    // Looks the country or city up through the inventory bridge and continues with it.
    void lookUp(const Server& server, const LastConnection& request, bool checkAlreadyConnected,
                Completion completion);
    // A lookup failed. Without the secret key the inventory library has no locations either: the
    // engine's refusal (5001) is told and answered in its place; otherwise `error`.
    void lookUpFailed(platform::Error error, const Completion& completion) const;

    std::shared_ptr<ZephLocations> locations_;
};
