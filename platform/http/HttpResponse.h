#pragma once

#include "platform/dispatch/Executor.h"
#include "platform/error/Error.h"
#include "platform/http/HttpHeaders.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// When the client started and finished the transfer (its own clock, not an executor's).
struct HttpMetrics {
    SteadyClock::time_point start{};
    SteadyClock::time_point end{};

    SteadyClock::duration duration() const { return end - start; }
};

// What the server answered. An HTTP status of any value is a response, never an error.
struct HttpResponse {
    long status = 0; // 0 when no response arrived
    HttpHeaders headers;
    std::string body;
    std::string url; // the URL that answered, after any redirects
    HttpMetrics metrics;
};

// The outcome of one request: the response, or a transport failure (see HttpError.h), with the
// metrics filled in either way.
struct HttpResult {
    HttpResponse response;
    std::optional<Error> error;

    bool succeeded() const { return !error.has_value(); }
};

// The outcome of a download: the file in place, or a transport failure. `response.body` stays
// empty. The file is kept for any HTTP status; the caller judges the status.
struct HttpDownloadResult {
    HttpResponse response;
    std::optional<std::filesystem::path> file;
    std::optional<Error> error;

    bool succeeded() const { return !error.has_value(); }
};

} // namespace platform
