/*
 * Builds the key and value sets of the connection events in layers. requestProperties() gives 13
 * keys from the settings and the stored last connection; connectProperties() adds 4 to them, while
 * commonProperties() adds 13 from the engine's details. The other event methods start from that
 * common set, add, drop or rename keys, and pass the result through withSpeedTest() when there are
 * details. Inserting and merging leave a key that is already present as it is, so an earlier layer
 * wins over a later one.
 */
#include "app/connection/ConnectionAnalytics.h"

#include "app/connection/LastConnectedServerCode.h"
#include "app/core/PersonalizeServerModel.h"
#include "frameworks/ZephSDK/ZephConnectionDetails.h"
#include "frameworks/ZephSDK/ZephProperties.h"

#include <nlohmann/json.hpp>

namespace {

using Properties = ConnectionAnalytics::Properties;

// Turns an absent value into the empty text, so that its key still appears in the set.
std::string text(const std::optional<std::string>& value) {
    return value.value_or("");
}

// Empty both when the details have no protocol object and when that object has no name.
std::string dialedProtocolName(const zephsdk::ZephConnectionDetails& details) {
    return details.protocol ? text(details.protocol->protocol) : "";
}

// A city with a non-empty name wins, then the country, then the empty text: a city named "" in the
// country "France" gives "France".
std::string dialedLocation(const zephsdk::ZephConnectionDetails& details) {
    if (details.city && details.city->name && !details.city->name->empty())
        return *details.city->name;
    return text(details.country);
}

// The description text of a dictionary the engine handed over.
std::string description(const nlohmann::json& value) {
    // Indent -1 keeps the text on one line. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

ConnectionAnalytics::ConnectionAnalytics(AppPreferences appPreference,
                                         PreservedPreferences preservedPreferences)
    : appPreference(std::move(appPreference)),
      preservedPreferences(std::move(preservedPreferences)) {}

// The automatic setting hides the stored protocol choice, which is read only when the setting is
// off.
std::string ConnectionAnalytics::selectedProtocolName() const {
    if (preservedPreferences.automaticProtocol())
        return "Automatic";
    return std::string(rawValue(preservedPreferences.selectedProtocol()));
}

// The model gets this object's own stores, so its answer rests on the same data as the other keys.
bool ConnectionAnalytics::filteredServerRequested() const {
    return PersonalizeServerModel(preservedPreferences, appPreference).lastConnectionLiked();
}

Properties ConnectionAnalytics::requestProperties() const {
    // Read once, so the five keys taken from it describe the same connection; with none stored,
    // they are empty texts.
    const auto last = appPreference.lastConnection();
    // Picks whose liked and disliked server lists are reported below.
    const auto code = lastConnectedServerCode();
    return {
        {"selected_protocol_name", selectedProtocolName()},
        {"connect_via", last ? std::string(rawValue(last->connectVia)) : ""},
        {"selected_interface", last ? std::string(rawValue(last->selectedInterface)) : ""},
        {"selected_interface_screen",
         last ? std::string(rawValue(last->selectedInterfaceScreen)) : ""},
        {"connection_initiated_by", last ? std::string(rawValue(last->connectionInitiatedBy)) : ""},
        {"selected_location", last ? last->server->name : ""},
        {"iks_enabled", preservedPreferences.enableIKS()},
        {"auto_reconnect", preservedPreferences.autoReconnectOnConnectionDrop()},
        {"personalise_server_selection_enabled", preservedPreferences.enablePersonaliseServer()},
        {"is_filtered_server_requested", filteredServerRequested()},
        {"included_nas_identifiers", text(preservedPreferences.likedServerIdentifiers(code))},
        {"excluded_nas_identifiers", text(preservedPreferences.dislikedServerIdentifiers(code))},
        {"connect_to_fallback", preservedPreferences.connectToFallback()},
    };
}

Properties ConnectionAnalytics::connectProperties(const zephsdk::ZephProperties& properties) const {
    const auto domains = preservedPreferences.connectOnDemandMatchDomains();
    std::string nasIdentifier = "None";
    // Only the first filter counts: a null or empty one gives "None" even when a later filter has
    // an identifier.
    if (!properties.serverFilters.empty() && properties.serverFilters.front() &&
        !properties.serverFilters.front()->nasIdentifier().empty())
        nasIdentifier = properties.serverFilters.front()->nasIdentifier();
    Properties set = requestProperties();
    // Here "is_filtered_server" is the fixed text "false"; commonProperties() writes the value
    // from the details instead.
    set.insert({
        {"on_demand_vpn", preservedPreferences.onDemandRulesEnabled()},
        {"on_demand_domains_enabled", domains && !domains->empty()},
        {"is_filtered_server", "false"},
        {"nas_identifier", nasIdentifier},
    });
    return set;
}

// Both branches add the same 13 keys, giving 26 with or without details. A key added to one branch
// belongs in the other too, or the events would differ in shape.
Properties ConnectionAnalytics::commonProperties(const Details* details) const {
    Properties properties = requestProperties();
    if (details) {
        const Details& d = *details;
        properties.insert({
            {"server_ip", text(d.serverIp)},
            {"server_dns", text(d.serverAddress)},
            {"dialed_protocol_name", dialedProtocolName(d)},
            {"dialed_location", dialedLocation(d)},
            {"is_filtered_server", d.isFiltered},
            {"nas_identifier", text(d.nasIdentifier)},
            {"connection_attempts", std::to_string(d.connectionAttempts)},
            {"connection_method", text(d.connectionMethod)},
            {"session_id", text(d.sessionId)},
            {"time_between_connect_cancel", d.timeElapsedSinceConnect},
            {"connect_with_failover", text(d.fastestServerFindingMethod)},
            {"is_connection_over_connection",
             d.disconnectionType == zephsdk::ZephDisconnectionType::connectionOverConnection},
            {"speed_test_response", d.fastestServerFindingApiResponse
                                        ? description(*d.fastestServerFindingApiResponse)
                                        : ""},
        });
    } else {
        for (const char* key :
             {"server_ip", "server_dns", "dialed_protocol_name", "dialed_location",
              "is_filtered_server", "nas_identifier", "connection_method", "session_id",
              "time_between_connect_cancel", "connect_with_failover", "speed_test_response"})
            properties.emplace(key, "");
        // A text, like the std::to_string result in the other branch, so the key keeps one type.
        properties.emplace("connection_attempts", "1");
        properties.emplace("is_connection_over_connection", false);
    }
    return properties;
}

// A null response adds nothing, so callers need not check for one.
Properties ConnectionAnalytics::withSpeedTest(Properties properties, const Details& details) const {
    properties.merge(speedTestProperties(details.fastestServerFindingApiResponse.get()));
    return properties;
}

// From the 26 common keys this drops seven and adds two, which leaves 21 before the speed-test
// entries.
Properties ConnectionAnalytics::timeToConnectProperties(const Details& details) const {
    Properties properties = commonProperties(&details);
    for (const char* key :
         {"connect_via", "selected_interface", "selected_interface_screen",
          "connection_initiated_by", "selected_location", "dialed_location", "connect_to_fallback"})
        properties.erase(key);
    properties.emplace("time_to_connect_server", details.timeTakenToConnectServer);
    properties.emplace("time_to_find_server", details.timeTakenToFindFastestServer);
    return withSpeedTest(std::move(properties), details);
}

Properties ConnectionAnalytics::connectedProperties(const Details& details) const {
    return withSpeedTest(commonProperties(&details), details);
}

Properties ConnectionAnalytics::disconnectedProperties(const Details& details) const {
    Properties properties = commonProperties(&details);
    // The engine's flag is turned round: a connection the user ended gives false, a dropped one
    // true.
    properties.emplace("auto_dc", !details.isDisconnectedManually);
    return withSpeedTest(std::move(properties), details);
}

Properties ConnectionAnalytics::failureProperties(const Details* details,
                                                  const std::optional<platform::Error>& error,
                                                  bool shown) const {
    // Null details are passed on as they are, since commonProperties() has a branch for them; only
    // the speed-test step needs real details.
    Properties properties = commonProperties(details);
    properties.emplace("zeph_error_code", error ? error->code : std::int64_t{-1});
    properties.emplace("shown", shown);
    return details ? withSpeedTest(std::move(properties), *details) : properties;
}

Properties
ConnectionAnalytics::redialingProperties(const Details& details,
                                         const std::optional<platform::Error>& error) const {
    return failureProperties(&details, error, false);
}

Properties
ConnectionAnalytics::dialErrorProperties(const Details* details,
                                         const std::optional<platform::Error>& error) const {
    return failureProperties(details, error, true);
}

Properties ConnectionAnalytics::unableToBrowseProperties(const Details& details) const {
    Properties properties = commonProperties(&details);
    // Taking the entry out of the map lets its key be changed without copying the value.
    // commonProperties() sets this key in both branches, so the entry is there, as key() requires.
    auto location = properties.extract("dialed_location");
    location.key() = "dialedLocation";
    properties.insert(std::move(location));
    return withSpeedTest(std::move(properties), details);
}

// Checks the type at each level before going deeper, so a null or differently shaped response
// gives an empty set.
Properties ConnectionAnalytics::speedTestProperties(const nlohmann::json* response) {
    Properties properties;
    if (!response || !response->is_object())
        return properties;
    const auto body = response->find("body");
    if (body == response->end() || !body->is_object())
        return properties;
    const auto servers = body->find("servers");
    if (servers == body->end() || !servers->is_array())
        return properties;
    std::size_t index = 0;
    for (const auto& server : *servers) {
        // Counted before the type check, so numbers follow the place in the list: an object, a
        // number and an object give "speed_test_server_1" and "speed_test_server_3".
        ++index;
        if (server.is_object())
            properties.emplace("speed_test_server_" + std::to_string(index), description(server));
    }
    return properties;
}
