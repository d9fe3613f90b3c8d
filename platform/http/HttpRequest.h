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
// User-Agent or Expect of its own, and Accept-Encoding only when `acceptCompressed` asks for it.
struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url{}; // absolute http or https URL
    std::vector<HttpHeaderField> headers{};

    // Sent for POST, PUT and DELETE, and for HEAD when present (as a HEAD request with a
    // Content-Length). A GET never carries a body. A POST without a body sends an empty one.
    std::optional<std::string> body{};

    // Time allowed to connect, and the window of the low-speed rule once connected. Whole seconds
    // are the finest step for the window.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);

    // The low-speed rule: once connected, a transfer that receives fewer than `lowSpeedLimit`
    // bytes per second on average over an `idleTimeout` fails with HttpError::TimedOut. The
    // default, 1, ends only a silence; a large download that must keep a pace sets more. Not a
    // cap on the whole transfer: a download may take as long as it keeps that pace.
    std::size_t lowSpeedLimit = 1;

    // The whole request's time limit, from sending to the last byte of the response; past it the
    // request fails with HttpError::TimedOut. None: only the idle time-out and the low-speed rule
    // end it. A stream has none.
    std::optional<std::chrono::milliseconds> deadline = std::chrono::seconds(120);

    // The largest response body taken, in bytes (a download: the file's size); a larger one
    // fails the request with HttpError::DataLengthExceedsMaximum and what had arrived is dropped.
    // A compressed reply counts its bytes once decoded. A stream's pieces are not counted: its
    // reader keeps its own caps. A HEAD reply has no body: the length it declares is not checked.
    std::size_t maxResponseSize = 1 << 20;

    // Asks for a compressed reply (Accept-Encoding with every coding the client decodes); the
    // body is handed over decoded.
    bool acceptCompressed = false;

    // Follow up to 10 redirects (http and https only), as the platform's URL loading does. A
    // redirect to an address that HttpClient::isSupportedUrl refuses, from https to http, or -
    // for a request that carriesSecrets() - to another scheme, host or port ends the request
    // with HttpError::BadUrl before anything is sent there.
    bool followRedirects = true;

    // A PEM file of further CA certificates to trust besides the system's (a test CA). Peer and
    // host name verification are always on; there is no way to turn them off.
    std::optional<std::filesystem::path> extraCaFile{};

    // Whether the request may carry a secret that a redirect must not take elsewhere: it sends a
    // body (any POST; PUT, DELETE or HEAD with one), its address has a user name or password,
    // or it has a header field other than those that never hold one (Accept, Accept-Encoding,
    // Accept-Language, Cache-Control, Content-Type, If-Match, If-Modified-Since, If-None-Match,
    // If-Range, If-Unmodified-Since, Pragma, Range, User-Agent): "Authorization", "Cookie" and
    // a service's own token fields all count.
    bool carriesSecrets() const;
};

} // namespace platform
