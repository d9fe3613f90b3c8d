#pragma once

#include "frameworks/ZephCore/ZephConfiguration.h"
#include "frameworks/ZephCore/ZephLocation.h"
#include "frameworks/ZephSDK/LastConnectionStore.h"
#include "frameworks/ZephSDK/TargetResolution.h"
#include "frameworks/ZephSDK/ZephConnectionDetails.h"
#include "frameworks/ZephSDK/ZephCredential.h"
#include "frameworks/ZephSDK/ZephDisconnectionType.h"
#include "frameworks/ZephSDK/ZephEndpoint.h"
#include "frameworks/ZephSDK/ZephEngineSettings.h"
#include "frameworks/ZephSDK/ZephManagerDelegate.h"
#include "frameworks/ZephSDK/ZephOnDemandConfiguration.h"
#include "frameworks/ZephSDK/ZephProperties.h"
#include "frameworks/ZephSDK/ZephTestControl.h"
#include "frameworks/ZephSDK/ZephVPNState.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/reachability/ReachabilityMonitor.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zephsdk {

// The VPN engine: a simulated tunnel. It carries no traffic; it resolves the target, dials it
// with the protocol plan and reports the connection's life as a real engine does, with the
// timings of its settings and the outcomes its test control scripts.
//
// Every operation may be called from any thread and returns at once; the work runs on the
// engine's thread (its executor). Every block, handler and delegate callback is called on that
// thread, never under a lock. The engine's status, connected time and connection details are
// updated before the callbacks that report a change run.
//
// A connect calls exactly one of its two blocks: the completion (with the attempt's session id)
// when the engine accepts the attempt, after which the delegate reports how it goes; or the
// error block when it refuses it: 5043 while another attempt is in progress (that one goes on),
// or a missing secret key, credentials or target, or an unknown protocol.
//
// An accepted attempt: state connecting (reconnecting for reconnectVPN), zephManagerDidConnecting;
// the server is chosen (resolver, latency ordering); each protocol of the plan is dialled in
// turn, a failed dial followed by another reporting zephManagerOnRedialing and state reasserting;
// then either state connected and zephManagerDidConnect (and the packets handler every
// interval with the connection's growing byte totals), or zephManagerDialErrorReceived and
// state disconnected. A connection ends with zephManagerDidDisconnect and state disconnected: by
// disconnectVPN (type user, after state disconnecting), by a new connect or reconnect (type
// connectionOverConnection) or by a drop (type dropped). cancelVPN or disconnectVPN during an
// attempt reports zephManagerDialErrorReceived with 5104, then zephManagerDidDisconnect with
// `isCancelled`. Before each dial the will-dial handler, when one is set, is told the endpoint
// the dial goes to, and the dial starts once the handler lets it go ahead. When the connect asked
// for the connectivity check and the internet can't be reached once connected (or stops being
// reachable), zephManagerOnUnableToAccessInternet.
//
// The last connection (what reconnectVPN dials) belongs to the account of the credential: it is
// forgotten when the credential is cleared (signing out) or names another account. When the
// configuration asks to keep the connection details (persistVPNDetails), it is also kept between
// runs (LastConnectionStore) and found again when the same account's credential is set.
class ZephManager : public std::enable_shared_from_this<ZephManager> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Completion = std::function<void(std::optional<std::string> message)>;
    using ErrorBlock = std::function<void(std::optional<platform::Error> error)>;
    using LocationBlock = std::function<void(std::shared_ptr<zephcore::ZephLocation> location)>;
    using StateDidChangedHandler = std::function<void(ZephVPNState state)>;
    using PacketsTransmittedHandler = std::function<void(std::optional<std::uint64_t> bytesIn,
                                                         std::optional<std::uint64_t> bytesOut)>;
    // Told the endpoint of the next dial; the dial starts when `dial` is called (once, from any
    // thread). A dial the attempt no longer waits for (cancelled, replaced) does not start.
    using WillDialHandler =
        std::function<void(const ZephEndpoint& endpoint, std::function<void()> dial)>;

    // The process's manager: created by the first call with the settings set before it (the
    // defaults otherwise); later calls give it the configuration and return it.
    static std::shared_ptr<ZephManager>
    sharedInstanceWithZephConfiguration(std::shared_ptr<zephcore::ZephConfiguration> configuration);
    // The process's manager; nothing before sharedInstanceWithZephConfiguration.
    static std::shared_ptr<ZephManager> sharedInstance();
    // The settings of the process's manager, to set before it is created.
    static void setSharedInstanceSettings(ZephEngineSettings settings);
    // Ends the process's manager before the host exits (its timers, its network watch and its
    // engine thread, after the callback the thread may be running); a later
    // sharedInstanceWithZephConfiguration makes a new one.
    static void shutdownSharedInstance();

    // A manager of its own (tests, tools).
    static std::shared_ptr<ZephManager>
    create(std::shared_ptr<zephcore::ZephConfiguration> configuration,
           ZephEngineSettings settings = {});
    // Ends a manager of its own before the host exits, as shutdownSharedInstance ends the
    // process's: with the host's last reference given here, the manager and what it holds (its
    // resolver) are gone when this returns. One on an executor of its settings runs on until
    // the host stops that executor.
    static void shutdown(std::shared_ptr<ZephManager> manager);

    ZephManager(Key, std::shared_ptr<zephcore::ZephConfiguration> configuration,
                ZephEngineSettings settings);
    ~ZephManager();
    ZephManager(const ZephManager&) = delete;
    ZephManager& operator=(const ZephManager&) = delete;

    // The delegate is held weakly. A delegate set after the engine is ready is told so.
    void setDelegate(std::weak_ptr<ZephManagerDelegate> delegate);
    void setStateDidChangedHandler(StateDidChangedHandler handler);
    void setOnPacketsTransmitted(PacketsTransmittedHandler handler);
    void setWillDialHandler(WillDialHandler handler);
    // The details of the current or last attempt or connection; nothing before the first.
    std::shared_ptr<const ZephConnectionDetails> zephConnectionDetails() const;

    // The operations of the host's manager protocol.
    void setOnDemandConfiguration(std::shared_ptr<ZephOnDemandConfiguration> configuration);
    std::shared_ptr<ZephOnDemandConfiguration> onDemandConfiguration() const;
    // Read when a connect or reconnect is called: whether that connection checks that the
    // internet can be reached.
    void setDoCheckInternetConnectivity(bool check);
    bool doCheckInternetConnectivity() const;
    // None, or one without a user name, signs the account out: its last connection is forgotten.
    void setZephCredential(std::shared_ptr<ZephCredential> credential);
    std::shared_ptr<ZephCredential> zephCredential() const;
    void connectWithProperties(std::shared_ptr<ZephProperties> properties, Completion completion,
                               ErrorBlock errorBlock);
    // disconnected, connecting (throughout an attempt), connected or disconnecting.
    ZephVPNState getCurrentVPNStatus() const;
    void disconnectVPN();
    void cancelVPN();
    // Dials the last accepted connect's properties again; refusals reach the delegate as dial
    // errors. Without a last connection: 5001 or 5010 when a connect would be refused so (the
    // last connection goes with the account's credentials), else 5041.
    void reconnectVPN();
    // Whether reconnectVPN has a last connection to dial, from this run or kept from an earlier
    // one of the same account.
    bool hasLastConnection() const;
    // What refuses every connect and reconnect now: no secret key (5001), else no complete
    // credentials (5010); nothing when the engine can dial.
    std::optional<platform::Error> setUpRefusal() const;
    // When the current connection came up; nothing when not connected.
    std::optional<std::chrono::system_clock::time_point> getConnectedTime() const;
    // The current connection's location (country, city, server address, NAS id); error 5040
    // when not connected.
    void getConnectedLocation(LocationBlock success, ErrorBlock errorBlock);
    // The first country of the latency ordering of the smart-connect countries, or what the
    // test control scripts.
    void getRecommendedLocation(LocationBlock success, ErrorBlock errorBlock);
    // Applies the on-demand configuration; error 5060 when none is set.
    void updateOnDemandVpnStatus(Completion completion, ErrorBlock errorBlock);

    ZephTestControl& testControl() { return *control_; }
    // The engine's thread.
    const std::shared_ptr<platform::Executor>& executor() const { return executor_; }

private:
    enum class Phase { idle, connecting, connected, disconnecting };

    // One attempt, and the connection it becomes.
    struct Session {
        std::uint64_t id = 0;
        std::shared_ptr<const ZephProperties> properties;
        bool checkInternet = false;
        std::string sessionId;
        std::string method;
        std::vector<std::string> protocols;
        std::size_t protocolIndex = 0;
        std::int32_t dials = 0;
        // The will-dial handler has been told of dial number `dials` and not yet let it go.
        bool awaitingDial = false;
        platform::SteadyClock::time_point requestedAt;
        double findSeconds = 0;
        double connectSeconds = 0;
        std::optional<ResolvedTarget> target;
        std::uint64_t bytesIn = 0;
        std::uint64_t bytesOut = 0;
        std::vector<std::shared_ptr<platform::Timer>> timers;
    };

    struct Ending {
        ZephDisconnectionType type = ZephDisconnectionType::user;
        bool manual = true;
        bool cancelled = false;
    };

    void start();
    // Runs `work` on the engine's thread while the manager lives.
    void onEngine(std::function<void(ZephManager&)> work);
    // The same after a delay; the timer belongs to the current session, if any, and is
    // invalidated when the session closes.
    void afterDelay(platform::SteadyClock::duration delay, std::function<void(ZephManager&)> work);
    bool isCurrent(std::uint64_t sessionId) const;

    // Engine steps (on the engine's thread).
    void startAttempt(std::shared_ptr<const ZephProperties> properties, bool reconnect,
                      bool checkInternet, Completion completion, ErrorBlock errorBlock);
    std::optional<platform::Error> refusal(const ZephProperties& properties,
                                           std::vector<std::string>& protocols) const;
    void resolved(std::uint64_t id, std::optional<ResolvedTarget> target,
                  std::optional<platform::Error> error);
    // Tells the will-dial handler, if any, of the next dial; the dial begins when it may.
    void dial();
    // The will-dial handler let dial number `dials` of the attempt `id` go ahead.
    void dialAllowed(std::uint64_t id, std::int32_t dials);
    void beginDial();
    void dialFinished(std::uint64_t id, std::optional<std::int64_t> failureCode);
    void connected();
    void failAttempt(platform::Error error);
    void cancelAttempt();
    void beginDisconnect();
    void endConnection(Ending ending);
    void sendPackets(std::uint64_t id);
    void networkChanged(platform::ReachabilityStatus status);
    void tellInitialized();
    // The credential's account (a LastConnectionStore key; nothing when signed out) changed.
    void accountChanged(std::optional<std::string> account);
    void setLastProperties(std::shared_ptr<const ZephProperties> properties);
    // The store of the last connection when the configuration asks to keep it; nothing otherwise.
    std::optional<LastConnectionStore> lastConnectionStore() const;

    std::shared_ptr<const ZephConnectionDetails> details(const Ending* ending = nullptr) const;
    void closeSession();
    void publish(ZephVPNState status, std::shared_ptr<const ZephConnectionDetails> details,
                 std::optional<std::chrono::system_clock::time_point> connectedTime);
    void reportState(ZephVPNState state);
    void tell(const std::function<void(ZephManagerDelegate&)>& call);

    const ZephEngineSettings settings_;
    const std::shared_ptr<platform::SerialQueue> ownQueue_; // unless the settings name an executor
    const std::shared_ptr<platform::Executor> executor_;
    const std::shared_ptr<ZephTestControl> control_ = std::make_shared<ZephTestControl>();

    // Shared with callers, under the mutex.
    mutable std::mutex mutex_;
    std::shared_ptr<zephcore::ZephConfiguration> configuration_;
    std::weak_ptr<ZephManagerDelegate> delegate_;
    StateDidChangedHandler stateHandler_;
    PacketsTransmittedHandler packetsHandler_;
    WillDialHandler willDialHandler_;
    std::shared_ptr<ZephOnDemandConfiguration> onDemandConfiguration_;
    bool checkInternet_ = false;
    std::shared_ptr<ZephCredential> credential_;
    ZephVPNState status_ = ZephVPNState::disconnected;
    std::shared_ptr<const ZephConnectionDetails> details_;
    std::optional<std::chrono::system_clock::time_point> connectedTime_;
    bool hasLastConnection_ = false;

    // The engine's own, touched only on its thread.
    Phase phase_ = Phase::idle;
    std::optional<Session> session_;
    std::uint64_t nextSessionId_ = 0;
    std::shared_ptr<const ZephProperties> lastProperties_;
    // The account lastProperties_ belong to.
    std::optional<std::string> account_;
    std::optional<std::string> lastSuccessfulProtocol_;
    bool initialized_ = false;
    std::weak_ptr<ZephManagerDelegate> toldInitialized_;
    platform::ReachabilityStatus network_ = platform::ReachabilityStatus::Unknown;
};

} // namespace zephsdk
