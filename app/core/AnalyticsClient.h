#pragma once

#include "app/core/EventTracking.h"
#include "app/core/SpooledUploader.h"
#include "platform/dispatch/Executor.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Our own product-analytics client. Started with a project token it queues each event with the
// identity, the common properties and its timer, and a SpooledUploader delivers them to the
// collector every flush interval (60 s), keeping what could not be sent on disk. Without a token
// (or opted out) it records nothing. Values under secret keys and the queries of web addresses
// are redacted before anything is written or sent.
//
// Sending an event costs the caller only handing it over: the identity, common properties,
// time and timer are taken as they are at the call, and the rest (an event source's work, the
// merge, the redaction, the insert id and the way to disk) happens on the spool's writer
// thread, in the order of the calls.
//
// Each event is {"event", "properties", "distinct_id", "time" (ms since 1970), "insert_id",
// "instance", "geolocate", and "duration" (seconds) for a timed event, "user_id" once an
// identity is linked to its profile}.
class AnalyticsClient final : public EventTracking {
public:
    struct Options {
        std::string token;
        std::string instanceName;
        bool optOutTrackingByDefault = false;
        // The collector, spool, executor and flush interval; the token goes as its key.
        SpooledUploader::Options delivery;
    };

    // The start-up settings: VelmoraSecrets::analyticsToken(), 60 s, a new UUID as instance
    // name, not opted out, the bundle's "Analytics Collector URL", and the spool
    // "analytics-events.jsonl" in the Application Support folder.
    static Options defaultOptions();

    static std::shared_ptr<AnalyticsClient> mainInstance();

    AnalyticsClient();
    ~AnalyticsClient() override;

    // Starts (or restarts) delivery with these settings; events sent before are not kept.
    void start(Options options);
    bool isEnabled() const;
    // Delivers what waits now, without waiting for the timer.
    void flush();
    std::size_t pendingCount() const;
    // Waits, at most `timeout`, until the events sent so far are in the spool (see
    // SpooledUploader::finishWriting); true at once while disabled.
    bool finishWriting(std::chrono::milliseconds timeout);
    // The end of the program: records nothing more, and waits as finishWriting does for what
    // was sent before.
    bool stop(std::chrono::milliseconds timeout);

    void setGeolocateByIP(bool geolocate) override;
    bool geolocateByIP() const override;
    void startTimer(const std::string& event) override;
    void send(const std::string& event, const std::optional<Properties>& properties) override;
    void sendLater(std::string event, EventSource source) override;
    void identify(const std::string& distinctId, bool linkProfile) override;
    void registerCommonProperties(const Properties& properties) override;
    void clearCommonProperties() override;
    void resetIdentity() override;

private:
    // `geolocateByIP` is the flag at the call, for an event whose source sets none.
    void record(std::string event, EventSource source, bool geolocateByIP);

    mutable std::mutex mutex_;
    Options options_;
    std::shared_ptr<SpooledUploader> uploader_; // null while disabled
    std::atomic<bool> geolocateByIP_ = true;
    // Replaced, never changed, so that events in flight share them.
    std::shared_ptr<const std::string> distinctId_;
    std::shared_ptr<const std::string> instanceName_ = std::make_shared<const std::string>();
    std::shared_ptr<const Properties> commonProperties_;
    bool profileLinked_ = false;
    std::map<std::string, platform::SteadyClock::time_point> timers_;
};
