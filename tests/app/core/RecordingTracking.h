/*
 * Records analytics calls in public members for tests to inspect. Sending and events() share a
 * mutex, so one thread may send while another copies the events. Timers, identities, common
 * properties and the geolocation flag are written without it, so those calls must not overlap.
 */
#pragma once

#include "app/core/EventTracking.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nettest {

// The analytics client as a recorder.
class RecordingTracking : public EventTracking {
public:
    struct Sent {
        std::string event;
        Properties properties;
        bool geolocate;
    };

    void setGeolocateByIP(bool geolocate) override { geolocate_ = geolocate; }
    bool geolocateByIP() const override { return geolocate_; }
    void startTimer(const std::string& event) override { timers.push_back(event); }
    void send(const std::string& event, const std::optional<Properties>& properties) override {
        std::lock_guard lock(mutex);
        // Absent properties become an empty object, and the geolocation flag is copied as it is
        // now, so later changes leave this entry alone.
        sent.push_back({event, properties.value_or(Properties::object()), geolocate_});
    }
    void identify(const std::string& distinctId, bool linkProfile) override {
        identities.emplace_back(distinctId, linkProfile);
    }
    void registerCommonProperties(const Properties& properties) override {
        // New values replace those under the same key; other keys are kept.
        for (const auto& [key, value] : properties.items())
            common[key] = value;
    }
    void clearCommonProperties() override { common = Properties::object(); }
    void resetIdentity() override { identities.clear(); }

    std::vector<Sent> events() {
        std::lock_guard lock(mutex);
        return sent;
    }

    std::mutex mutex;
    std::vector<Sent> sent;
    std::vector<std::string> timers;
    std::vector<std::pair<std::string, bool>> identities;
    Properties common = Properties::object();

private:
    bool geolocate_ = false;
};

} // namespace nettest
