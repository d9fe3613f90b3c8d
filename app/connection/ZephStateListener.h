#pragma once

#include "app/connection/Zeph.h"
#include "frameworks/ZephSDK/ZephManagerDelegate.h"
#include "frameworks/ZephSDK/ZephVPNState.h"
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// The engine's delegate: turns the engine's reports into "ZephVPNStateNotification" states,
// store bookkeeping, analytics events, kill-switch firewall actions, recents, public-IP
// refreshes and automatic reconnects. One lives from ZephEngineSetup::configure to the end of the
// process.
//
// Every callback runs on the engine's thread and posts there; observers that touch observable
// state register with the main executor. The flags and packet totals are atomics.
class Zeph::StateListener : public zephsdk::ZephManagerDelegate,
                            public std::enable_shared_from_this<Zeph::StateListener> {
public:
    using Details = zephsdk::ZephManagerDelegate::Details;

    StateListener(AppPreferences appPreference, EventTracker eventTracker,
                  PreservedPreferences preservedPreferences);

    // Engine callbacks.
    void zephManagerDidInitialized(zephsdk::ZephManager& manager) override;
    void zephManagerDidConnect(Details details) override;
    void zephManagerDidConnecting(Details details) override;
    void zephManagerDidDisconnect(Details details) override;
    void zephManagerOnUnableToAccessInternet(zephsdk::ZephManager& manager,
                                             Details details) override;
    void zephManagerOnRedialing(Details details, std::optional<platform::Error> error) override;
    // DialFailed, except a refusal that EngineRefusal tells (no credentials, no secret key).
    void zephManagerDialErrorReceived(std::optional<platform::Error> error,
                                      Details details) override;

    // The engine's state-changed handler: an attempt starting (2 or 12) posts Connecting; every
    // state has the kill switch decide again whether a connection holds it.
    void handleStateChange(zephsdk::ZephVPNState state);
    // The engine's packets handler: posts the bits moved since the last report (0 and 0 while
    // either stored total is 0; 0 for a direction whose total went down).
    void handleTransmittedPackets(std::optional<std::uint64_t> bytesIn,
                                  std::optional<std::uint64_t> bytesOut);

    // The post operations: "ZephVPNStateNotification" with a ConnectionInfo.
    static void postConnectingState();
    void postConnectedState(const zephsdk::ZephConnectionDetails& details);
    void postDisconnectedState(const zephsdk::ZephConnectionDetails& details);
    void postUnableToAccessInternetState(const zephsdk::ZephConnectionDetails& details);
    void postCancelledState();
    void postRedialingState(std::shared_ptr<const AppError> appError,
                            const EventTracker::Properties& properties);
    void postDialFailedState(std::shared_ptr<const AppError> appError,
                             const EventTracker::Properties& properties);
    // "ZephReconnectRefusedNotification": the pre-connect checks refused an automatic
    // reconnect. No state goes out with it: nothing changed.
    static void postReconnectRefused(const platform::Error& refusal);

    // The packet totals of the process, back to 0 (tests).
    static void resetPacketTotalsForTesting();

    AppPreferences appPreference;
    EventTracker eventTracker;
    PreservedPreferences preservedPreferences;
    // The success of the last public-IP refresh started here; while true neither the
    // initialised callback nor a finished connection starts another.
    std::atomic<bool> publicIpAddressUpdated{false};
    // Set by the initialised callback before it posts "ZephSDKInitialized".
    std::atomic<bool> initialized{false};
    std::function<void(zephsdk::ZephVPNState)> stateChanged;
    std::function<void(std::optional<std::uint64_t>, std::optional<std::uint64_t>)>
        packetsTransmitted;
    // Clears the engine's credentials when the user signs out (made by ZephEngineSetup::configure).
    platform::ObserverToken signOutObservation;

private:
    void connectionEnded(const zephsdk::ZephConnectionDetails& details);
    void connectionDropped(const zephsdk::ZephConnectionDetails& details);
    // Asks the installed PublicIpRefreshing on the main executor; its answer sets
    // publicIpAddressUpdated.
    void refreshPublicIp();
    void addToRecents(const Server& server);
    // A state with the details' location, addresses and protocols.
    ConnectionInfo detailsState(ZephConnectionState state,
                                const zephsdk::ZephConnectionDetails& details) const;
};
