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
// their own. Each null member is the application's own.
struct LocationListEnvironment {
    std::shared_ptr<platform::Executor> mainQueue;              // MainQueue::executor()
    zephcore::LatencyOrdering* ordering = nullptr;              // the shared ordering
    std::shared_ptr<LocationAlerts> alerts;                     // CatalogueLocationAlerts
    platform::NotificationCenter* notificationCenter = nullptr; // the default centre
};
