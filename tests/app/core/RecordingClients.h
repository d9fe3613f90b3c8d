/*
 * Keeps calls to the analytics and error-reporting clients in memory, so that tests can inspect
 * them instead of having them sent. The two recorders share no state; each has its own mutex,
 * which the methods that append to a list take. A test that reads while other threads may still
 * append should hold that mutex or, for tracking, use events().
 */
#pragma once

#include "app/core/ErrorSending.h"
#include "app/core/EventTracking.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nettest {

// The analytics client as a recorder.
class RecordingTracking : public EventTracking {
public:
    // geolocate holds the setting at the moment of sending, so a later setGeolocateByIP does not
    // alter events already recorded.
    struct Sent {
        std::string event;
        Properties properties;
        bool geolocate;
    };

    void setGeolocateByIP(bool geolocate) override { geolocate_ = geolocate; }
    bool geolocateByIP() const override { return geolocate_; }
    void startTimer(const std::string& event) override {
        std::lock_guard lock(mutex);
        timers.push_back(event);
    }
    void send(const std::string& event, const std::optional<Properties>& properties) override {
        std::lock_guard lock(mutex);
        // Missing properties are stored as an empty object, so a test can look up keys without
        // checking for their presence first.
        sent.push_back({event, properties.value_or(Properties::object()), geolocate_});
    }
    // Locked like the real client: trackers are made and used on several threads.
    void identify(const std::string& distinctId, bool linkProfile) override {
        std::lock_guard lock(mutex);
        identities.emplace_back(distinctId, linkProfile);
    }
    void registerCommonProperties(const Properties& properties) override {
        std::lock_guard lock(mutex);
        // Merges key by key: a repeated key takes the new value and the others stay.
        for (const auto& [key, value] : properties.items())
            common[key] = value;
    }
    void clearCommonProperties() override {
        std::lock_guard lock(mutex);
        common = Properties::object();
    }
    void resetIdentity() override {
        std::lock_guard lock(mutex);
        identities.clear();
    }

    std::vector<Sent> events() {
        // Copies under the lock, so the caller can walk the result while other threads go on
        // sending.
        std::lock_guard lock(mutex);
        return sent;
    }

    std::mutex mutex;
    std::vector<Sent> sent;
    std::vector<std::string> timers;
    std::vector<std::pair<std::string, bool>> identities;
    Properties common = Properties::object();

private:
    // Atomic because the getter and setter use it without the mutex.
    std::atomic<bool> geolocate_ = false;
};

// The error-reporting hub as a recorder; its scope carries the start-up tag {"flavor": "qa"}.
class RecordingHub : public ErrorSending {
public:
    // An error report has error set and an empty message; a message report has error as nullopt.
    struct Report {
        std::optional<platform::Error> error;
        std::string message;
        ErrorScope scope;
    };

    void setUser(const std::optional<ReportUser>& value) override { user = value; }
    std::string capture(const platform::Error& error, const ErrorScope& scope) override {
        std::lock_guard lock(mutex);
        reports.push_back({error, {}, scope});
        return "id";
    }
    std::string capture(const std::string& message, const ErrorScope& scope) override {
        std::lock_guard lock(mutex);
        reports.push_back({std::nullopt, message, scope});
        return "id";
    }
    ErrorScope currentScope() const override {
        ErrorScope scope;
        scope.tags = {{"flavor", "qa"}};
        return scope;
    }

    std::mutex mutex;
    std::vector<Report> reports;
    std::optional<ReportUser> user;
};

} // namespace nettest
