#pragma once

#include "platform/json/Json.h"

#include <memory>
#include <optional>
#include <string>

// The analytics client as the application uses it. Properties are JSON objects of recordable
// values (texts, numbers, booleans, dates as ISO 8601 texts, and lists and objects of them).
// Implementations accept calls from any thread.
class EventTracking {
public:
    using Properties = platform::json::Json;

    virtual ~EventTracking() = default;

    // Whether the collector may derive the user's location from the sending address.
    virtual void setGeolocateByIP(bool geolocate) = 0;
    virtual bool geolocateByIP() const = 0;
    // The next event of that name carries the seconds since this call.
    virtual void startTimer(const std::string& event) = 0;
    virtual void send(const std::string& event, const std::optional<Properties>& properties) = 0;
    // Later events are recorded under this identity; `linkProfile` attaches the per-user profile.
    virtual void identify(const std::string& distinctId, bool linkProfile) = 0;
    // Added to every later event; registering a key again replaces its value.
    virtual void registerCommonProperties(const Properties& properties) = 0;
    virtual void clearCommonProperties() = 0;
    // Back to a new anonymous identity.
    virtual void resetIdentity() = 0;

    // The analytics client's main instance (AnalyticsClient::mainInstance) unless replaced.
    static std::shared_ptr<EventTracking> mainInstance();
    // nullptr restores the analytics client.
    static void setMainInstance(std::shared_ptr<EventTracking> tracking);
};
