/*
 * Implements the event tracking interface with methods that do nothing, so code that needs a
 * tracker can run without recording events; geolocateByIP answers false whatever was set before.
 */
#pragma once

#include "app/core/EventTracking.h"

#include <optional>
#include <string>

namespace benchsupport {

// Analytics that go nowhere.
class SilentTracking final : public EventTracking {
public:
    void setGeolocateByIP(bool) override {}
    bool geolocateByIP() const override { return false; }
    void startTimer(const std::string&) override {}
    void send(const std::string&, const std::optional<Properties>&) override {}
    void identify(const std::string&, bool) override {}
    void registerCommonProperties(const Properties&) override {}
    void clearCommonProperties() override {}
    void resetIdentity() override {}
};

} // namespace benchsupport
