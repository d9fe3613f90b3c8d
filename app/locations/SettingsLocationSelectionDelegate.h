#pragma once

#include "app/locations/ZephBPC.h"

// Receives the location chosen in the settings location picker (a country or a city); the
// general settings screen stores it as the auto-connect location.
class SettingsLocationSelectionDelegate {
public:
    virtual ~SettingsLocationSelectionDelegate() = default;
    virtual void setAutoConnectLocation(ZephBPC::ServerPtr server) = 0;
};
