/*
 * Gives out the replacement instance or else the analytics client, and supplies the sendLater used
 * by implementations that do not override it.
 */
#include "app/core/EventTracking.h"

#include "app/core/AnalyticsClient.h"

#include <mutex>

namespace {
std::mutex mutex;
std::shared_ptr<EventTracking> replacement;
} // namespace

void EventTracking::sendLater(std::string event, EventSource source) {
    const PreparedEvent prepared = source();
    // Set before sending, so that the event goes out under it; without a value the current flag
    // stays.
    if (prepared.geolocateByIP)
        setGeolocateByIP(*prepared.geolocateByIP);
    send(event, prepared.properties);
}

std::shared_ptr<EventTracking> EventTracking::mainInstance() {
    {
        std::lock_guard lock(mutex);
        if (replacement)
            return replacement;
    }
    return AnalyticsClient::mainInstance();
}

void EventTracking::setMainInstance(std::shared_ptr<EventTracking> tracking) {
    std::lock_guard lock(mutex);
    replacement = std::move(tracking);
}
