/*
 * Gives a location row access to its fields by name and a JSON form. Both readers and the setter
 * go through one helper that picks the member, while the function they pass in copies, views or
 * assigns it, so the list of names exists once. Decoding checks the type number before it builds a
 * row, and leaves the city list and data centres unset.
 */
#include "app/core/LocationServer.h"

#include "platform/json/Json.h"

namespace pjson = platform::json;

// Members are initialised in the order of their declaration, not of the parameters. Host and IP
// start empty and the latency as noLatency until the caller sets them.
LocationServer::LocationServer(std::string id, std::string name, ServerType type, std::string code)
    : id(std::move(id)), type(type), code(std::move(code)), name(std::move(name)) {}

std::optional<LocationServer::ServerType> LocationServer::serverType(std::int64_t rawValue) {
    // The cast would accept any integer, so the range is tested first; a new kind of row needs the
    // upper bound raised with it.
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return static_cast<ServerType>(rawValue);
}

namespace {

// Calls `visit` with the field of that name, if it is one of the six named fields.
template <class Self, class Visit>
bool withNamedField(Self& server, std::string_view key, Visit visit) {
    // Self is deduced as const for the readers and non-const for setValue, so one chain serves
    // both. The result is that of `visit`, or false for an unknown name.
    if (key == "code")
        return visit(server.code);
    if (key == "name")
        return visit(server.name);
    if (key == "latency")
        return visit(server.latency);
    if (key == "favorite")
        return visit(server.favorite);
    if (key == "p2p")
        return visit(server.p2p);
    if (key == "priority")
        return visit(server.priority);
    return false;
}

} // namespace

std::optional<LocationServer::KeyValue> LocationServer::value(std::string_view key) const {
    std::optional<KeyValue> found;
    withNamedField(*this, key, [&](const auto& field) {
        found = field;
        return true;
    });
    return found;
}

std::optional<LocationServer::KeyValueView> LocationServer::valueView(std::string_view key) const {
    std::optional<KeyValueView> found;
    withNamedField(*this, key, [&](const auto& field) {
        // The text alternative points into the row's own string instead of copying it.
        found = KeyValueView(field);
        return true;
    });
    return found;
}

bool LocationServer::setValue(std::string_view key, const KeyValue& value) {
    return withNamedField(*this, key, [&](auto& field) {
        using Field = std::decay_t<decltype(field)>;
        // The member's type selects the alternative, and nothing is converted: an integer given
        // for "favorite" yields null, leaves the field as it was and returns false.
        const auto* given = std::get_if<Field>(&value);
        if (given)
            field = *given;
        return given != nullptr;
    });
}

LocationServer nlohmann::adl_serializer<LocationServer>::from_json(const nlohmann::json& j) {
    if (!j.is_object())
        throw pjson::DecodeError({}, "a server must be a JSON object");
    const std::string id = pjson::getString(j, "id");
    const std::string ip = pjson::getString(j, "ip");
    const std::string host = pjson::getString(j, "host");
    const auto type = LocationServer::serverType(pjson::getInt64(j, "type"));
    if (!type)
        throw pjson::DecodeError("type", "not a server type");
    LocationServer server(id, pjson::getString(j, "name"), *type, pjson::getString(j, "code"));
    server.ip = ip;
    server.host = host;
    server.latency = pjson::getInt64(j, "latency");
    server.favorite = pjson::getBool(j, "favorite");
    server.p2p = pjson::optBool(j, "p2p").value_or(false);
    server.priority = pjson::optInt64(j, "priority").value_or(0);
    return server;
}

void nlohmann::adl_serializer<LocationServer>::to_json(nlohmann::json& j,
                                                       const LocationServer& server) {
    // Starting from a new object drops whatever `j` held before.
    j = nlohmann::json::object();
    j["id"] = server.id;
    j["type"] = static_cast<std::int64_t>(server.type);
    j["host"] = server.host;
    j["code"] = server.code;
    j["name"] = server.name;
    j["latency"] = server.latency;
    j["favorite"] = server.favorite;
    j["p2p"] = server.p2p;
    j["priority"] = server.priority;
    j["ip"] = server.ip;
}
