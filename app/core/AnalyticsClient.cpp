#include "app/core/AnalyticsClient.h"

#include "app/core/MainQueue.h"
#include "app/core/Redaction.h"
#include "app/core/VelmoraSecrets.h"
#include "platform/bundle/Bundle.h"
#include "platform/crypto/Crypto.h"

#include <chrono>

AnalyticsClient::Options AnalyticsClient::defaultOptions() {
    const auto bundle = platform::Bundle::main();
    Options options;
    options.token = VelmoraSecrets::analyticsToken();
    options.instanceName = platform::crypto::randomUuid();
    options.delivery.collectorURL = bundle->string("Analytics Collector URL");
    options.delivery.spoolFile = bundle->applicationSupportURL() / "analytics-events.jsonl";
    return options;
}

std::shared_ptr<AnalyticsClient> AnalyticsClient::mainInstance() {
    static const auto instance = std::make_shared<AnalyticsClient>();
    return instance;
}

AnalyticsClient::AnalyticsClient()
    : distinctId_(platform::crypto::randomUuid()), commonProperties_(Properties::object()) {}

AnalyticsClient::~AnalyticsClient() = default;

void AnalyticsClient::start(Options options) {
    if (!options.delivery.executor)
        options.delivery.executor = MainQueue::executor();
    options.delivery.key = options.token;
    std::shared_ptr<SpooledUploader> uploader;
    if (!options.token.empty() && !options.optOutTrackingByDefault)
        uploader = SpooledUploader::create(options.delivery);
    std::lock_guard lock(mutex_);
    options_ = std::move(options);
    uploader_ = std::move(uploader);
}

bool AnalyticsClient::stop(std::chrono::milliseconds timeout) {
    std::shared_ptr<SpooledUploader> uploader;
    {
        std::lock_guard lock(mutex_);
        uploader = std::exchange(uploader_, nullptr);
    }
    return !uploader || uploader->finishWriting(timeout);
}

bool AnalyticsClient::isEnabled() const {
    std::lock_guard lock(mutex_);
    return uploader_ != nullptr;
}

void AnalyticsClient::flush() {
    std::shared_ptr<SpooledUploader> uploader;
    {
        std::lock_guard lock(mutex_);
        uploader = uploader_;
    }
    if (uploader)
        uploader->flush();
}

bool AnalyticsClient::finishWriting(std::chrono::milliseconds timeout) {
    std::shared_ptr<SpooledUploader> uploader;
    {
        std::lock_guard lock(mutex_);
        uploader = uploader_;
    }
    return !uploader || uploader->finishWriting(timeout);
}

std::size_t AnalyticsClient::pendingCount() const {
    std::lock_guard lock(mutex_);
    return uploader_ ? uploader_->pendingCount() : 0;
}

void AnalyticsClient::setGeolocateByIP(bool geolocate) {
    geolocateByIP_->store(geolocate);
}

bool AnalyticsClient::geolocateByIP() const {
    return geolocateByIP_->load();
}

void AnalyticsClient::startTimer(const std::string& event) {
    std::lock_guard lock(mutex_);
    if (uploader_)
        timers_[event] = options_.delivery.executor->now();
}

void AnalyticsClient::send(const std::string& event, const std::optional<Properties>& properties) {
    record(
        event,
        [properties] {
            return PreparedEvent{properties, std::nullopt};
        },
        geolocateByIP());
}

void AnalyticsClient::sendLater(const std::string& event, EventSource source) {
    record(event, std::move(source), geolocateByIP());
}

void AnalyticsClient::record(const std::string& event, EventSource source, bool geolocateByIP) {
    std::shared_ptr<SpooledUploader> uploader;
    Properties record = Properties::object();
    {
        std::lock_guard lock(mutex_);
        uploader = uploader_;
        if (uploader) {
            const auto now = std::chrono::system_clock::now();
            record["event"] = event;
            record["properties"] = commonProperties_;
            record["distinct_id"] = distinctId_;
            record["time"] =
                std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch())
                    .count();
            record["instance"] = options_.instanceName;
            if (profileLinked_)
                record["user_id"] = distinctId_;
            if (auto timer = timers_.find(event); timer != timers_.end()) {
                record["duration"] =
                    std::chrono::duration<double>(options_.delivery.executor->now() - timer->second)
                        .count();
                timers_.erase(timer);
            }
        }
    }
    if (!uploader) {
        // Nothing is recorded; what the source sets still holds.
        if (const auto geolocate = source().geolocateByIP)
            setGeolocateByIP(*geolocate);
        return;
    }
    uploader->enqueue(std::move(record), [source = std::move(source), geolocateByIP,
                                          flag = geolocateByIP_](Properties& record) {
        PreparedEvent prepared = source();
        if (prepared.geolocateByIP)
            flag->store(*prepared.geolocateByIP);
        // The caller's values win over the common ones.
        Properties& properties = record["properties"];
        if (prepared.properties && prepared.properties->is_object())
            for (auto& [key, value] : prepared.properties->items())
                properties[key] = std::move(value);
        properties = redactedSecrets(properties);
        record["geolocate"] = prepared.geolocateByIP.value_or(geolocateByIP);
        record["insert_id"] = platform::crypto::randomUuid();
    });
}

void AnalyticsClient::identify(const std::string& distinctId, bool linkProfile) {
    std::lock_guard lock(mutex_);
    distinctId_ = distinctId;
    profileLinked_ = linkProfile;
}

void AnalyticsClient::registerCommonProperties(const Properties& properties) {
    std::lock_guard lock(mutex_);
    if (properties.is_object())
        for (const auto& [key, value] : properties.items())
            commonProperties_[key] = value;
}

void AnalyticsClient::clearCommonProperties() {
    std::lock_guard lock(mutex_);
    commonProperties_ = Properties::object();
}

void AnalyticsClient::resetIdentity() {
    std::lock_guard lock(mutex_);
    distinctId_ = platform::crypto::randomUuid();
    profileLinked_ = false;
}
