#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One place the user can connect to: a country, a city, the fastest server or a dedicated IP.
// Shared by reference (lists, views and stores hold std::shared_ptr<LocationServer>); identity
// is the `id` text alone. The inventory bridge ZephBPC calls it Server.
class LocationServer {
public:
    // Kind of a location row; the integer is the stored form.
    enum class ServerType : std::int64_t {
        Country = 0,
        City = 1,
        FastestServer = 2,
        DedicatedIp = 3
    };

    // One data centre of a location, copied from the core framework's objects.
    struct DataCenter {
        std::int64_t id = 0;
        std::int64_t latency = 0;
        std::optional<std::string> ip;
        std::optional<std::string> hostname;
    };

    // The latency of a row on which none was measured.
    static constexpr std::int64_t noLatency = std::numeric_limits<std::int64_t>::max();

    // A field reached by its name: text, integer or flag.
    using KeyValue = std::variant<std::string, std::int64_t, bool>;
    // The same without a copy of the text; valid while the row is unchanged.
    using KeyValueView = std::variant<std::string_view, std::int64_t, bool>;

    LocationServer(std::string id, std::string name, ServerType type, std::string code);

    // The ServerType of a stored integer; nothing outside 0 to 3.
    static std::optional<ServerType> serverType(std::int64_t rawValue);

    // The six fields the lists sort, filter and bind by name: "code", "name", "latency",
    // "favorite", "p2p" and "priority". Any other name (among them "id", "type", "host", "ip",
    // "servers", "dataCenters") gives nothing; setting one, or a value of the wrong kind, is
    // refused (false).
    std::optional<KeyValue> value(std::string_view key) const;
    std::optional<KeyValueView> valueView(std::string_view key) const;
    bool setValue(std::string_view key, const KeyValue& value);

    std::string id;
    ServerType type;
    std::string host;
    std::string ip;
    std::optional<std::vector<std::shared_ptr<LocationServer>>> servers;
    std::optional<std::vector<DataCenter>> dataCenters;
    std::string code;
    std::string name;
    std::int64_t latency = noLatency;
    bool favorite = false;
    bool p2p = false;
    std::int64_t priority = 0;
};

// The stored JSON form: one object with "id", "type", "host", "code", "name", "latency",
// "favorite", "p2p", "priority" and "ip"; the city list and data centres are not written.
// Reading requires every key but "p2p" and "priority" with its JSON type, and "type" in 0 to 3;
// unknown keys are ignored. A failure throws platform::json::DecodeError.
template <> struct nlohmann::adl_serializer<LocationServer> {
    static LocationServer from_json(const nlohmann::json& j);
    static void to_json(nlohmann::json& j, const LocationServer& server);
};
