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

std::size_t AnalyticsClient::pendingCount() const {
    std::lock_guard lock(mutex_);
    return uploader_ ? uploader_->pendingCount() : 0;
}

void AnalyticsClient::setGeolocateByIP(bool geolocate) {
    std::lock_guard lock(mutex_);
    geolocateByIP_ = geolocate;
}

bool AnalyticsClient::geolocateByIP() const {
    std::lock_guard lock(mutex_);
    return geolocateByIP_;
}

void AnalyticsClient::startTimer(const std::string& event) {
    std::lock_guard lock(mutex_);
    if (uploader_)
        timers_[event] = options_.delivery.executor->now();
}

void AnalyticsClient::send(const std::string& event, const std::optional<Properties>& properties) {
    std::shared_ptr<SpooledUploader> uploader;
    Properties record;
    {
        std::lock_guard lock(mutex_);
        if (!uploader_)
            return;
        uploader = uploader_;
        Properties merged = commonProperties_;
        if (properties && properties->is_object())
            for (const auto& [key, value] : properties->items())
                merged[key] = value;
        const auto now = std::chrono::system_clock::now();
        record = {
            {"event", event},
            {"properties", redactedSecrets(merged)},
            {"distinct_id", distinctId_},
            {"time",
             std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()},
            {"insert_id", platform::crypto::randomUuid()},
            {"instance", options_.instanceName},
            {"geolocate", geolocateByIP_}};
        if (profileLinked_)
            record["user_id"] = distinctId_;
        if (auto timer = timers_.find(event); timer != timers_.end()) {
            record["duration"] =
                std::chrono::duration<double>(options_.delivery.executor->now() - timer->second)
                    .count();
            timers_.erase(timer);
        }
    }
    uploader->enqueue(record);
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
