#pragma once

#include "app/core/ConnectionContext.h"
#include "app/locations/ZephBPC.h"
#include "platform/error/Error.h"

#include <memory>
#include <optional>

class LocationAlerts;
class ZephControl;

namespace platform {
class Executor;
}

// The alert for the answer of a connect started from a location list (screen Location,
// initiated by the user): 701 account expired, 533 account disabled, 999 password changed,
// -1001 change location, -1002 same location, each with the list's `connectVia` and the
// interface Search or List as the search field held text. No error, or any other code, shows
// nothing (the facade has reported it). Main thread only.
void showConnectErrorAlert(LocationAlerts& alerts, const std::optional<platform::Error>& error,
                           const std::shared_ptr<ZephControl>& zeph,
                           const ZephBPC::ServerPtr& server, ConnectVia connectVia, bool searching);

// The same, run on `queue` (for an answer that arrives on any thread). Nothing without alerts.
void postConnectErrorAlert(platform::Executor& queue, std::shared_ptr<LocationAlerts> alerts,
                           std::optional<platform::Error> error, std::shared_ptr<ZephControl> zeph,
                           ZephBPC::ServerPtr server, ConnectVia connectVia, bool searching);
