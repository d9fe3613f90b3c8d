#pragma once

#include "app/core/ErrorSending.h"
#include "app/core/SpooledUploader.h"
#include "platform/dispatch/Executor.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Our own error-report client. Started with a data source name (the collector's key) it queues
// each report and a SpooledUploader delivers it to the collector at once, retrying what could
// not be sent every flush interval and keeping it on disk meanwhile. Without a data source name
// it sends nothing. Extras are redacted (values under secret keys, queries of web addresses).
//
// Each report is {"event_id", "timestamp" (ISO 8601), "level" (the number), "tags", "extras",
// "release", "dist", "environment", "session" (with session tracking), "user" {"id",
// "username"} when set, and either "error" {"domain", "code", "message", "underlying"} or
// "message"}.
class ErrorReportingClient final : public ErrorSending {
public:
    struct Options {
        std::string dsn;
        std::string dist;
        std::string environment;
        std::string releaseName;
        bool enableAutoSessionTracking = true;
        // The collector, spool, executor and retry interval; the data source name goes as its
        // key.
        SpooledUploader::Options delivery;
    };

    // The start-up settings: the keys file's errorReportingDSNMac, the bundle's "Build
    // Distribution", "Build Environment" and version string, session tracking on, the bundle's
    // "Error Report Collector URL", and the spool "error-reports.jsonl" in the Application
    // Support folder.
    static Options defaultOptions();

    static std::shared_ptr<ErrorReportingClient> shared();

    ErrorReportingClient();
    ~ErrorReportingClient() override;

    void start(Options options);
    bool isEnabled() const;
    // Changes the scope every later report starts from.
    void configureScope(const std::function<void(ErrorScope&)>& change);
    std::size_t pendingCount() const;
    // Waits, at most `timeout`, until the reports captured so far are in the spool (see
    // SpooledUploader::finishWriting); true at once while disabled.
    bool finishWriting(std::chrono::milliseconds timeout);

    void setUser(const std::optional<ReportUser>& user) override;
    std::string capture(const platform::Error& error, const ErrorScope& scope) override;
    std::string capture(const std::string& message, const ErrorScope& scope) override;
    ErrorScope currentScope() const override;

private:
    std::string enqueue(platform::json::Json report, const ErrorScope& scope);

    mutable std::mutex mutex_;
    Options options_;
    std::shared_ptr<SpooledUploader> uploader_; // null while disabled
    ErrorScope baseScope_;
    std::optional<ReportUser> user_;
    std::string session_;
};
