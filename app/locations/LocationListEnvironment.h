#pragma once

#include <memory>

class LocationAlerts;

namespace platform {
class Executor;
class NotificationCenter;
} // namespace platform
namespace zephcore {
class LatencyOrdering;
}

// The collaborators a location list model finds on the application's main queue; tests set
// their own. Each null member is the application's own, except the alerts: the program passes
// the alert catalogue's, and without them a failed connect shows none.
struct LocationListEnvironment {
    std::shared_ptr<platform::Executor> mainQueue;              // MainQueue::executor()
    zephcore::LatencyOrdering* ordering = nullptr;              // the shared ordering
    std::shared_ptr<LocationAlerts> alerts;                     // none
    platform::NotificationCenter* notificationCenter = nullptr; // the default centre
};
