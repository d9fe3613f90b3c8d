#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class HttpMethod { Get, Post, Head, Put, Delete };

// "GET", "POST", "HEAD", "PUT" or "DELETE".
std::string_view httpMethodName(HttpMethod method);

struct HttpHeaderField {
    std::string name;
    std::string value;

    friend bool operator==(const HttpHeaderField&, const HttpHeaderField&) = default;
};

// One request. The client sends exactly the fields listed in `headers`, plus only what HTTP
// framing needs (Host, and Content-Length when there is a body): no Accept, Content-Type,
// User-Agent, Expect or Accept-Encoding of its own.
struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url{}; // absolute http or https URL
    std::vector<HttpHeaderField> headers{};

    // Sent for POST, PUT and DELETE, and for HEAD when present (as a HEAD request with a
    // Content-Length). A GET never carries a body. A POST without a body sends an empty one.
    std::optional<std::string> body{};

    // Time allowed to connect, and the longest stretch without a byte received once connected.
    // Not a cap on the whole transfer: a large download may take as long as it keeps moving.
    // Whole seconds are the finest step for the silence after connecting.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);

    // The whole request's time limit, from sending to the last byte of the response; past it the
    // request fails with HttpError::TimedOut. A stream has none.
    std::chrono::milliseconds deadline = std::chrono::seconds(120);

    // The largest response body taken, in bytes (a download: the file's size); a larger one
    // fails the request with HttpError::DataLengthExceedsMaximum and what had arrived is dropped.
    // A stream's pieces are not counted: its reader keeps its own caps.
    std::size_t maxResponseSize = 1 << 20;

    // Follow up to 10 redirects (http and https only), as the platform's URL loading does.
    bool followRedirects = true;

    // A PEM file of further CA certificates to trust besides the system's (a test CA). Peer and
    // host name verification are always on; there is no way to turn them off.
    std::optional<std::filesystem::path> extraCaFile{};
};

} // namespace platform
