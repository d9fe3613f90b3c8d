#pragma once

#include "frameworks/ZephCore/ZephLocation.h"
#include "platform/dispatch/Executor.h"
#include "platform/error/Error.h"
#include "platform/reachability/FakeReachabilityMonitor.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zephsdk {

// Scripts what the simulated engine does next; for tests, the demo and `vpnsim`. Safe to use
// from any thread. Scripts are used up in order; without one, every dial succeeds after the
// settings' dial delay, no connection drops and the internet is reachable.
class ZephTestControl {
public:
    struct DialScript {
        // The dial fails with this code (in the engine's error domain); nothing: it succeeds.
        std::optional<std::int64_t> failureCode;
        // How long the dial takes; nothing: the settings' dial delay.
        std::optional<platform::SteadyClock::duration> delay;
    };

    ZephTestControl();

    // The outcome of the next dial not yet scripted.
    void scriptDial(DialScript script);
    void failNextDial(std::int64_t code);
    // The script of the next dial, used up; nothing when none is left.
    std::optional<DialScript> takeDialScript();

    // The next connection to come up (or the one that is up) drops this long after it came up.
    void dropConnectionAfter(platform::SteadyClock::duration after);
    std::optional<platform::SteadyClock::duration> takeDrop();

    // Dedicated-IP connections come up with this address instead of the host's own (another
    // session holds the dedicated one); nothing: with the host's address.
    void setDedicatedSessionAddress(std::optional<std::string> address);
    std::optional<std::string> dedicatedSessionAddress() const;

    // Whether the internet beyond the tunnel can be reached. The engine watches this network.
    void setInternetReachable(bool reachable);
    const std::shared_ptr<platform::FakeReachabilityMonitor>& network() const { return network_; }

    // The answer to getRecommendedLocation: a location, or an error; clearing lets the engine
    // compute it again.
    void setRecommendedLocation(std::shared_ptr<zephcore::ZephLocation> location);
    void setRecommendedLocationError(platform::Error error);
    void clearRecommendedLocation();
    struct RecommendedAnswer {
        std::shared_ptr<zephcore::ZephLocation> location;
        std::optional<platform::Error> error;
    };
    std::optional<RecommendedAnswer> recommendedLocation() const;

private:
    mutable std::mutex mutex_;
    std::deque<DialScript> dials_;
    std::optional<platform::SteadyClock::duration> drop_;
    std::optional<RecommendedAnswer> recommended_;
    std::optional<std::string> dedicatedSessionAddress_;
    std::shared_ptr<platform::FakeReachabilityMonitor> network_;
};

} // namespace zephsdk
