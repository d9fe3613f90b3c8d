#pragma once

#include "platform/json/Json.h"

#include <functional>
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

    // An event's properties, worked out when the client records it, and the geolocation flag
    // the event carries when its sender chose one (set on the client at the call).
    struct PreparedEvent {
        std::optional<Properties> properties;
        std::optional<bool> geolocateByIP;
    };
    using EventSource = std::function<PreparedEvent()>;
    // Records one event whose properties `source` works out. A client may run the source later,
    // on a thread of its own, in the order of the calls; this one runs it at once and sends.
    virtual void sendLater(std::string event, EventSource source);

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
