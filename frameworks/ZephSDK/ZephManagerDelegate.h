#pragma once

#include "frameworks/ZephSDK/ZephConnectionDetails.h"
#include "platform/error/Error.h"

#include <memory>
#include <optional>

namespace zephsdk {

class ZephManager;

// The host's listener of the engine. Every callback arrives on the engine's thread; none is
// called while the manager holds a lock, so a callback may call the manager. The default bodies
// do nothing.
class ZephManagerDelegate {
public:
    using Details = std::shared_ptr<const ZephConnectionDetails>;

    virtual ~ZephManagerDelegate() = default;

    // The engine is ready (once per delegate).
    virtual void zephManagerDidInitialized(ZephManager& manager) { (void)manager; }
    // An attempt was accepted and has started.
    virtual void zephManagerDidConnecting(Details details) { (void)details; }
    virtual void zephManagerDidConnect(Details details) { (void)details; }
    // A connection or attempt ended: see the details' disconnection type, `isCancelled` and
    // `isDisconnectedManually`.
    virtual void zephManagerDidDisconnect(Details details) { (void)details; }
    // The tunnel is up but the internet beyond it can't be reached.
    virtual void zephManagerOnUnableToAccessInternet(ZephManager& manager, Details details) {
        (void)manager;
        (void)details;
    }
    // A dial failed and the next protocol is being dialled.
    virtual void zephManagerOnRedialing(Details details, std::optional<platform::Error> error) {
        (void)details;
        (void)error;
    }
    // The attempt failed (or was refused, or cancelled: code 5104); details may be absent.
    virtual void zephManagerDialErrorReceived(std::optional<platform::Error> error,
                                              Details details) {
        (void)error;
        (void)details;
    }
};

} // namespace zephsdk
