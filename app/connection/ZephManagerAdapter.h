/*
 * Declares the adapter that lets code written against ZephManagerProtocol drive the real engine
 * manager. It shares ownership of that manager, overrides the protocol's operations with plain
 * forwarding, and also offers the wrapped manager itself to code that needs more than the protocol
 * has.
 */
#pragma once

#include "app/connection/ZephManagerProtocol.h"

#include <memory>

namespace zephsdk {
// A forward declaration is enough for the shared pointers here, so users of this header do not
// pull in the manager's own header; calling anything on manager() needs that include.
class ZephManager;
}

// The engine's manager seen through ZephManagerProtocol.
class ZephManagerAdapter final : public ZephManagerProtocol {
public:
    // The manager must not be null: nothing checks it here or later.
    explicit ZephManagerAdapter(std::shared_ptr<zephsdk::ZephManager> manager);

    // The engine's shared manager; nothing before it is created.
    static std::shared_ptr<ZephManagerAdapter> sharedInstance();

    // The reference is to the adapter's own member, so copy the pointer if it has to outlive the
    // adapter.
    const std::shared_ptr<zephsdk::ZephManager>& manager() const { return manager_; }

    void setOnDemandConfiguration(
        std::shared_ptr<zephsdk::ZephOnDemandConfiguration> configuration) override;
    std::shared_ptr<zephsdk::ZephOnDemandConfiguration> onDemandConfiguration() const override;
    void setDoCheckInternetConnectivity(bool check) override;
    bool doCheckInternetConnectivity() const override;
    void setZephCredential(std::shared_ptr<zephsdk::ZephCredential> credential) override;
    std::shared_ptr<zephsdk::ZephCredential> zephCredential() const override;
    void connect(std::shared_ptr<zephsdk::ZephProperties> properties, Completion completion,
                 ErrorBlock errorBlock) override;
    zephsdk::ZephVPNState getCurrentVPNStatus() const override;
    void disconnectVPN() override;
    void cancelVPN() override;
    void reconnectVPN() override;
    bool hasLastConnection() const override;
    std::optional<platform::Error> setUpRefusal() const override;
    std::optional<std::chrono::system_clock::time_point> getConnectedTime() const override;
    void getConnectedLocation(LocationBlock success, ErrorBlock errorBlock) override;
    void getRecommendedLocation(LocationBlock success, ErrorBlock errorBlock) override;
    void updateOnDemandVpnStatus(Completion completion, ErrorBlock errorBlock) override;
    std::shared_ptr<const zephsdk::ZephConnectionDetails> zephConnectionDetails() const override;

private:
    std::shared_ptr<zephsdk::ZephManager> manager_;
};
