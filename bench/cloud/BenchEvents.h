#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Listen event texts as the service sends them, for the cloud benchmarks' stand-in servers.
namespace benchevents {

// The size of an event as the stream's cap counts it: the lengths of its lines.
inline std::size_t lineSize(std::string_view type, const std::string& data) {
    return std::string("event: ").size() + type.size() + std::string("data: ").size() + data.size();
}

inline std::string event(std::string_view type, const std::string& data) {
    return "event: " + std::string(type) + "\ndata: " + data + "\n\n";
}

inline std::string text(std::string_view value) {
    return "{\"string\": \"" + std::string(value) + "\"}";
}

// A message of the collection `collection` as the service sends it; `shortest`: the shortest
// texts a message has (a title, a body of 120 characters, the other texts empty or a word),
// else an ordinary one (about 1.1 KB: a body of some 560 characters, two buttons).
inline std::string message(const std::string& collection, const std::string& id, int n,
                           bool shortest) {
    std::string body;
    const std::size_t length = shortest ? 120 : 560;
    while (body.size() < length)
        body += "Velmora now connects faster on networks that change often. ";
    body.resize(length);
    const auto field = [](const char* name, const std::string& value) {
        return "\"" + std::string(name) + "\": " + value;
    };
    std::string fields =
        field("title",
              text(shortest ? "News " + id : "Message " + id + ": news about your VPN service")) +
        ", " + field("message", text(body)) + ", " + field("category", text("news")) + ", " +
        field("type", text("temporary")) + ", " + field("icon", text(shortest ? "" : "gift")) +
        ", " + field("cta_primary_title", text(shortest ? "" : "Learn more")) + ", " +
        field("cta_primary_action", text(shortest ? "" : "open_url")) + ", " +
        field("cta_primary_value", text(shortest ? "" : "https://www.velmora.com/news/" + id)) +
        ", " + field("cta_secondary_title", text(shortest ? "" : "Later")) + ", " +
        field("cta_secondary_action", text(shortest ? "" : "open_screen")) + ", " +
        field("cta_secondary_value", text(shortest ? "" : "profile")) + ", " +
        field("created_at", "{\"timestamp\": {\"seconds\": " + std::to_string(1700000000 + n) +
                                ", \"nanos\": 0}}") +
        ", " + field("app_version_from", text("1")) + ", " + field("app_version_to", text("9"));
    return "{\"name\": \"" + collection + "/" + id + "\", \"fields\": {" + fields + "}}";
}

// The marker document "<collection>/n" whose field n holds `n`: what a benchmark waits for.
inline std::string marker(const std::string& collection, int n) {
    return "{\"name\": \"" + collection +
           "/n\", \"fields\": {\"n\": {\"integer\": " + std::to_string(n) + "}}}";
}

} // namespace benchevents
