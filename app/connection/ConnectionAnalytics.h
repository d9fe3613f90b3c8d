#pragma once

#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/PreservedPreferences.h"
#include "platform/error/Error.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace zephsdk {
struct ZephConnectionDetails;
class ZephProperties;
} // namespace zephsdk

// The property sets of the connection events. Values come from the engine's connection details,
// the stored last connection (as stored when the set is built) and the user's settings; a text
// the details do not give is the empty text, never left out.
class ConnectionAnalytics {
public:
    using Properties = EventTracker::Properties;
    using Details = zephsdk::ZephConnectionDetails;

    ConnectionAnalytics(AppPreferences appPreference = AppPreferences(),
                        PreservedPreferences preservedPreferences = PreservedPreferences());

    // "app_connect" (17 keys): the request's context and settings; no speed-test entries.
    Properties connectProperties(const zephsdk::ZephProperties& properties) const;
    // "app_ttc" (21 keys) and the speed-test entries.
    Properties timeToConnectProperties(const Details& details) const;
    // "app_connected" and "app_cancelled": the common set (26 keys) and the speed-test entries.
    Properties connectedProperties(const Details& details) const;
    // "app_disconnected": the common set, "auto_dc" and the speed-test entries.
    Properties disconnectedProperties(const Details& details) const;
    // "app_utc" of a redial: the common set, "zeph_error_code" (-1 without an error), "shown"
    // false and the speed-test entries.
    Properties redialingProperties(const Details& details,
                                   const std::optional<platform::Error>& error) const;
    // "app_utc" of a dial error: as a redial with "shown" true. Without details the detail texts
    // are empty, "is_filtered_server" and "time_between_connect_cancel" are the empty text,
    // "connection_attempts" is "1" and there are no speed-test entries.
    Properties dialErrorProperties(const Details* details,
                                   const std::optional<platform::Error>& error) const;
    // "app_utb": the common set with "dialedLocation" in place of "dialed_location", and the
    // speed-test entries.
    Properties unableToBrowseProperties(const Details& details) const;

    // "speed_test_server_1", "speed_test_server_2", ...: the text of each server of the
    // response's "body"."servers" list; empty when the response has no such list.
    static Properties speedTestProperties(const nlohmann::json* response);

    // "Automatic" with automatic protocol selection on, else the chosen protocol's raw text.
    std::string selectedProtocolName() const;

    AppPreferences appPreference;
    PreservedPreferences preservedPreferences;

private:
    // The request's context (of the stored last connection) and the settings: the keys the
    // connect set and the common set share.
    Properties requestProperties() const;
    Properties commonProperties(const Details* details) const;
    Properties withSpeedTest(Properties properties, const Details& details) const;
    Properties failureProperties(const Details* details,
                                 const std::optional<platform::Error>& error, bool shown) const;
    bool filteredServerRequested() const;
};
