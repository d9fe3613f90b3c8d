#pragma once

#include "platform/reachability/ReachabilityMonitor.h"

namespace platform {

// A monitor whose status the test sets.
class FakeReachabilityMonitor final : public ReachabilityMonitor {
public:
    explicit FakeReachabilityMonitor(ReachabilityStatus initial = ReachabilityStatus::Unknown) {
        publish(initial);
    }

    void setStatus(ReachabilityStatus status) { publish(status); }
};

} // namespace platform
