#pragma once

#include "platform/http/HttpHeaders.h"
#include "platform/json/Json.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devservice {

// A request as the service received it.
struct Request {
    std::string method;
    std::string path;  // as sent, without the query
    std::string query; // the text after '?', empty when there is none
    platform::HttpHeaders headers;
    std::string body;
    // Captures of the route's pattern: ":name" segments by name, a final "*" as "*".
    std::map<std::string, std::string> pathParams;

    std::string header(std::string_view name) const { return headers.value(name).value_or(""); }
    // A query parameter, percent-decoded; nothing when absent.
    std::optional<std::string> queryParam(std::string_view name) const;
};

// Writes one piece of a streamed body; false once the client has gone.
using StreamWriter = std::function<bool(std::string_view piece)>;

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::vector<platform::HttpHeaderField> headers{};
    std::string body{};
    // A body sent in pieces for as long as the connection lasts (an event stream), in place of
    // `body`: called again and again on the connection's thread until it returns false (the
    // body ends) or the service stops. Each call may wait a little (a few tens of milliseconds
    // at most, so that the service can stop) and write what it has.
    std::function<bool(const StreamWriter& write)> stream{};

    static Response json(const platform::json::Json& value, int status = 200);
    static Response text(std::string body, int status = 200);
};

using Handler = std::function<Response(const Request&)>;

// A header field a route insists on: present, and equal to `value` when one is given. A request
// without it is answered 401 and reaches no handler.
struct HeaderRequirement {
    std::string name;
    std::optional<std::string> value{};
};

// One entry of the route table. `path` is an exact path or a pattern of segments where ":name"
// matches one segment (also an empty one) and a final "*" matches the rest. A GET route also
// answers HEAD (without the body). Without a handler the route answers `status` and `body`.
struct Route {
    std::string method;
    std::string path;
    std::vector<HeaderRequirement> requiredHeaders{};
    int status = 200;
    std::string body{};
    std::string contentType = "application/json";
    Handler handler{};
};

// A scripted misbehaviour for requests that match `method` and `path` (a pattern as above).
struct Fault {
    std::chrono::milliseconds delay{0};           // wait before answering
    std::optional<int> status{};                  // answer this status instead
    bool closeConnection = false;                 // send the header, then close without the body
    std::optional<std::size_t> stallAfterBytes{}; // send this much of the body, then stall until
                                                  // the service stops
    std::chrono::milliseconds pacing{0};          // send the body in chunks of `pacingChunk`
    std::size_t pacingChunk = 1024;               // bytes, pausing this long between them
    int times = 0;                                // how many requests it applies to; 0 means all
};

} // namespace devservice
