#pragma once

#include "frameworks/ZephCore/ZephLocation.h"
#include "frameworks/ZephSDK/ZephConnectionDetails.h"
#include "frameworks/ZephSDK/ZephCredential.h"
#include "frameworks/ZephSDK/ZephOnDemandConfiguration.h"
#include "frameworks/ZephSDK/ZephProperties.h"
#include "frameworks/ZephSDK/ZephVPNState.h"
#include "platform/error/Error.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the application asks of the VPN engine's manager. The engine's shared manager is seen
// through ZephManagerAdapter; tests may put a fake in its place. Every block runs on the
// engine's thread.
class ZephManagerProtocol {
public:
    using Completion = std::function<void(std::optional<std::string>)>;
    using ErrorBlock = std::function<void(std::optional<platform::Error>)>;
    using LocationBlock = std::function<void(std::shared_ptr<zephcore::ZephLocation>)>;

    virtual ~ZephManagerProtocol() = default;

    virtual void
    setOnDemandConfiguration(std::shared_ptr<zephsdk::ZephOnDemandConfiguration> configuration) = 0;
    virtual std::shared_ptr<zephsdk::ZephOnDemandConfiguration> onDemandConfiguration() const = 0;
    // Whether the next connect or reconnect checks that the internet can be reached.
    virtual void setDoCheckInternetConnectivity(bool check) = 0;
    virtual bool doCheckInternetConnectivity() const = 0;
    // None forgets the account.
    virtual void setZephCredential(std::shared_ptr<zephsdk::ZephCredential> credential) = 0;
    virtual std::shared_ptr<zephsdk::ZephCredential> zephCredential() const = 0;
    // Calls exactly one block: the completion when the engine accepts the attempt, the error
    // block (whose error may be missing) when it refuses it.
    virtual void connect(std::shared_ptr<zephsdk::ZephProperties> properties, Completion completion,
                         ErrorBlock errorBlock) = 0;
    virtual zephsdk::ZephVPNState getCurrentVPNStatus() const = 0;
    virtual void disconnectVPN() = 0;
    virtual void cancelVPN() = 0;
    // Dials the last connection again.
    virtual void reconnectVPN() = 0;
    // Whether the engine holds a last connection for reconnectVPN to dial (from this run or kept
    // from an earlier one of the signed-in account).
    virtual bool hasLastConnection() const = 0;
    // What refuses every connect and reconnect now: no secret key (5001), else no complete
    // credentials (5010); nothing when the engine can dial.
    virtual std::optional<platform::Error> setUpRefusal() const = 0;
    virtual std::optional<std::chrono::system_clock::time_point> getConnectedTime() const = 0;
    virtual void getConnectedLocation(LocationBlock success, ErrorBlock errorBlock) = 0;
    virtual void getRecommendedLocation(LocationBlock success, ErrorBlock errorBlock) = 0;
    virtual void updateOnDemandVpnStatus(Completion completion, ErrorBlock errorBlock) = 0;
    // The details of the current or last attempt; nothing before the first.
    virtual std::shared_ptr<const zephsdk::ZephConnectionDetails> zephConnectionDetails() const = 0;
};
