#pragma once

#include "app/locations/ZephBPC.h"

#include <memory>

// The location picker's access to the inventory bridge.
struct SettingsLocationModel {
    std::shared_ptr<ZephBPC> zephBPC;
};
