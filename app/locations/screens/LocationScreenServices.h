#pragma once

#include "app/core/EventTracker.h"
#include "app/core/PreservedPreferences.h"
#include "app/locations/LocationListEnvironment.h"
#include "app/locations/ZephBPC.h"

#include <memory>

class ZephControl;

// What the location screens are built with: the VPN facade they connect through, the inventory
// bridge, the analytics tracker, the per-user settings and the list models' environment (its
// alerts also serve the request for a missing location). Whoever places the screens makes it
// with the application's collaborator recipes; tests with fakes.
struct LocationScreenServices {
    std::shared_ptr<ZephControl> zeph;
    std::shared_ptr<ZephBPC> zephBPC;
    std::shared_ptr<EventTracker> eventTracker;
    PreservedPreferences preference;
    LocationListEnvironment environment;
};
