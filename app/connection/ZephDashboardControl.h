#pragma once

#include "app/connection/ConnectedInfo.h"
#include "app/connection/ConnectionInfo.h"
#include "app/core/ZephControl.h"
#include "platform/objectstore/Result.h"

#include <chrono>
#include <functional>
#include <optional>

// What the dashboard asks of the VPN facade besides ZephControl: the connection as the engine
// sees it now, since when the tunnel is up, and where it ended up. `Zeph` implements it; tests
// use the recording fake.
class ZephDashboardControl : public ZephControl {
public:
    using ConnectedLocationCompletion =
        std::function<void(platform::objectstore::Result<ConnectedInfo>)>;

    // Synchronous.
    virtual ConnectionInfo connectionInfo() const = 0;
    // When the tunnel came up; nothing when the engine does not say.
    virtual std::optional<std::chrono::system_clock::time_point> getConnectedTime() const = 0;
    // The completion runs once, on the engine's thread.
    virtual void getConnectedLocation(ConnectedLocationCompletion completion) = 0;
};
