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
    : distinctId_(std::make_shared<const std::string>(platform::crypto::randomUuid())),
      commonProperties_(std::make_shared<const Properties>(Properties::object())) {}

AnalyticsClient::~AnalyticsClient() = default;

void AnalyticsClient::start(Options options) {
    if (!options.delivery.executor)
        options.delivery.executor = MainQueue::executor();
    options.delivery.key = options.token;
    std::shared_ptr<SpooledUploader> uploader;
    if (!options.token.empty() && !options.optOutTrackingByDefault)
        uploader = SpooledUploader::create(options.delivery);
    std::lock_guard lock(mutex_);
    instanceName_ = std::make_shared<const std::string>(options.instanceName);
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
    geolocateByIP_.store(geolocate);
}

bool AnalyticsClient::geolocateByIP() const {
    return geolocateByIP_.load();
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

void AnalyticsClient::sendLater(std::string event, EventSource source) {
    record(std::move(event), std::move(source), geolocateByIP());
}

void AnalyticsClient::record(std::string event, EventSource source, bool geolocateByIP) {
    // What the event takes from the client, as it stands now: shared, not copied, so that the
    // caller's thread allocates next to nothing.
    struct Call {
        std::string event;
        std::shared_ptr<const Properties> common;
        std::shared_ptr<const std::string> distinctId;
        std::shared_ptr<const std::string> instance;
        bool linked = false;
        std::chrono::milliseconds time{};
        std::optional<double> duration;
        bool geolocateByIP = true;
    } call;
    std::shared_ptr<SpooledUploader> uploader;
    {
        std::lock_guard lock(mutex_);
        uploader = uploader_;
        if (uploader) {
            call.common = commonProperties_;
            call.distinctId = distinctId_;
            call.instance = instanceName_;
            call.linked = profileLinked_;
            if (auto timer = timers_.find(event); timer != timers_.end()) {
                call.duration =
                    std::chrono::duration<double>(options_.delivery.executor->now() - timer->second)
                        .count();
                timers_.erase(timer);
            }
        }
    }
    if (!uploader)
        return;
    call.event = std::move(event);
    call.time = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    call.geolocateByIP = geolocateByIP;
    auto complete = [call = std::move(call), source = std::move(source)](Properties& record) {
        PreparedEvent prepared = source();
        // The caller's values win over the common ones.
        Properties properties = *call.common;
        if (prepared.properties && prepared.properties->is_object())
            for (auto& [key, value] : prepared.properties->items())
                properties[key] = std::move(value);
        record = Properties::object();
        record["event"] = call.event;
        record["properties"] = redactedSecrets(properties);
        record["distinct_id"] = *call.distinctId;
        record["time"] = call.time.count();
        record["insert_id"] = platform::crypto::randomUuid();
        record["instance"] = *call.instance;
        record["geolocate"] = prepared.geolocateByIP.value_or(call.geolocateByIP);
        if (call.linked)
            record["user_id"] = *call.distinctId;
        if (call.duration)
            record["duration"] = *call.duration;
    };
    uploader->enqueue(Properties(), std::move(complete));
}

void AnalyticsClient::identify(const std::string& distinctId, bool linkProfile) {
    auto identity = std::make_shared<const std::string>(distinctId);
    std::lock_guard lock(mutex_);
    distinctId_ = std::move(identity);
    profileLinked_ = linkProfile;
}

void AnalyticsClient::registerCommonProperties(const Properties& properties) {
    if (!properties.is_object())
        return;
    std::lock_guard lock(mutex_);
    // Each tracker registers the release code again: a registration that changes nothing keeps
    // the properties the events in flight share.
    bool changes = false;
    for (const auto& [key, value] : properties.items()) {
        const auto found = commonProperties_->find(key);
        changes = changes || found == commonProperties_->end() || *found != value;
    }
    if (!changes)
        return;
    auto updated = std::make_shared<Properties>(*commonProperties_);
    for (const auto& [key, value] : properties.items())
        (*updated)[key] = value;
    commonProperties_ = std::move(updated);
}

void AnalyticsClient::clearCommonProperties() {
    auto empty = std::make_shared<const Properties>(Properties::object());
    std::lock_guard lock(mutex_);
    commonProperties_ = std::move(empty);
}

void AnalyticsClient::resetIdentity() {
    auto identity = std::make_shared<const std::string>(platform::crypto::randomUuid());
    std::lock_guard lock(mutex_);
    distinctId_ = std::move(identity);
    profileLinked_ = false;
}
