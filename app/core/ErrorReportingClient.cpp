/*
 * Builds JSON reports and passes them to an uploader that exists only after a start with a data
 * source name. Both capture methods wrap their content and go through enqueue, which adds the
 * fields common to all reports. One mutex guards the options, uploader, base scope, user and
 * session. A report uses the scope it is given, so a caller must begin with currentScope to
 * include what configureScope set.
 */
#include "app/core/ErrorReportingClient.h"

#include "app/core/DateExtensions.h"
#include "app/core/Redaction.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/bundle/Bundle.h"
#include "platform/crypto/Crypto.h"

namespace {

platform::json::Json errorJson(const platform::Error& error) {
    platform::json::Json json = {
        {"domain", error.domain}, {"code", error.code}, {"message", error.message}};
    // Recursion nests each cause inside the error it led to, down to the one without a cause.
    if (error.underlying)
        json["underlying"] = errorJson(*error.underlying);
    return json;
}

// A report identifier: 32 lower-case hexadecimal digits.
std::string newEventId() {
    // 16 bytes at two digits each give the 32 digits.
    const auto bytes = platform::crypto::randomBytes(16);
    return platform::crypto::hex(bytes.data(), bytes.size());
}

} // namespace

ErrorReportingClient::Options ErrorReportingClient::defaultOptions() {
    const auto bundle = platform::Bundle::main();
    Options options;
    options.dsn = VelmoraKeys().errorReportingDSNMac();
    options.dist = bundle->buildDistribution();
    options.environment = bundle->buildEnvironment();
    options.releaseName = bundle->versionString();
    options.delivery.collectorURL = bundle->string("Error Report Collector URL");
    options.delivery.spoolFile = bundle->applicationSupportURL() / "error-reports.jsonl";
    return options;
}

std::shared_ptr<ErrorReportingClient> ErrorReportingClient::shared() {
    // Created at first use and disabled until start is called.
    static const auto client = std::make_shared<ErrorReportingClient>();
    return client;
}

ErrorReportingClient::ErrorReportingClient() = default;
ErrorReportingClient::~ErrorReportingClient() = default;

void ErrorReportingClient::start(Options options) {
    // The key must be in place before create receives the delivery options.
    options.delivery.key = options.dsn;
    std::shared_ptr<SpooledUploader> uploader;
    if (!options.dsn.empty())
        uploader = SpooledUploader::create(options.delivery);
    // The uploader is made before locking, so other calls do not wait for it. The new settings
    // then take effect together; the base scope and user are kept, so they may be set before or
    // after starting.
    std::lock_guard lock(mutex_);
    // Must read the options before they are moved from below.
    session_ = options.enableAutoSessionTracking ? platform::crypto::randomUuid() : std::string();
    options_ = std::move(options);
    uploader_ = std::move(uploader);
}

bool ErrorReportingClient::isEnabled() const {
    std::lock_guard lock(mutex_);
    return uploader_ != nullptr;
}

void ErrorReportingClient::configureScope(const std::function<void(ErrorScope&)>& change) {
    std::lock_guard lock(mutex_);
    // Runs with the mutex held, so `change` must not call back into this client: the mutex is not
    // recursive.
    change(baseScope_);
}

std::size_t ErrorReportingClient::pendingCount() const {
    std::lock_guard lock(mutex_);
    return uploader_ ? uploader_->pendingCount() : 0;
}

bool ErrorReportingClient::finishWriting(std::chrono::milliseconds timeout) {
    std::shared_ptr<SpooledUploader> uploader;
    {
        std::lock_guard lock(mutex_);
        // The copy lets the wait run without the lock, so captures are not held up, and keeps the
        // uploader alive if start replaces it meanwhile.
        uploader = uploader_;
    }
    return !uploader || uploader->finishWriting(timeout);
}

void ErrorReportingClient::setUser(const std::optional<ReportUser>& user) {
    std::lock_guard lock(mutex_);
    user_ = user;
}

ErrorScope ErrorReportingClient::currentScope() const {
    std::lock_guard lock(mutex_);
    // A copy, so the caller's changes do not reach the base scope.
    return baseScope_;
}

std::string ErrorReportingClient::capture(const platform::Error& error, const ErrorScope& scope) {
    return enqueue({{"error", errorJson(error)}}, scope);
}

std::string ErrorReportingClient::capture(const std::string& message, const ErrorScope& scope) {
    return enqueue({{"message", message}}, scope);
}

std::string ErrorReportingClient::enqueue(platform::json::Json report, const ErrorScope& scope) {
    std::shared_ptr<SpooledUploader> uploader;
    const std::string id = newEventId();
    {
        std::lock_guard lock(mutex_);
        // While disabled the report is dropped, not kept for later, and the empty id says so.
        if (!uploader_)
            return {};
        uploader = uploader_;
        report["event_id"] = id;
        report["timestamp"] = iso8601(std::chrono::system_clock::now());
        report["level"] = static_cast<int>(scope.level);
        report["tags"] = scope.tags;
        // Without extras the report carries an empty object.
        report["extras"] = redactedSecrets(scope.extras.value_or(platform::json::Json::object()));
        report["release"] = options_.releaseName;
        report["dist"] = options_.dist;
        report["environment"] = options_.environment;
        if (!session_.empty())
            report["session"] = session_;
        if (user_)
            report["user"] = {{"id", user_->userId}, {"username", user_->username}};
    }
    // Handed over after the lock is released, using the pointer copied under it.
    uploader->enqueue(std::move(report));
    // Asks for delivery now instead of at the next interval.
    uploader->flush();
    return id;
}
