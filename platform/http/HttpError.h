#pragma once

#include "platform/error/Error.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::HttpError {

// Transport failures of `HttpClient` are `platform::Error`s in this domain, with the codes below
// (the URL loading codes callers already know). The underlying error, when there is one, is in
// domain "curl" with libcurl's own code and text.
inline constexpr const char* domain = "HttpClient";

enum Code : std::int64_t {
    Unknown = -1,           // any other transport failure
    Cancelled = -999,       // cancelled by the caller, or the client was destroyed
    BadUrl = -1000,         // not an absolute http or https URL, or a malformed header field
    TimedOut = -1001,       // no connection within the idle time-out, or silence for that long
    ConnectionLost = -1005, // the connection closed before the response was complete
    NotConnected = -1009,   // host not found or connection refused: offline or unreachable
    SecureConnectionFailed = -1200, // TLS handshake or certificate verification failed
    CannotWriteFile = -3003,        // a download could not create, write or move its file
};

Error make(Code code, std::shared_ptr<const Error> underlying = nullptr);

// The user-facing text of each code.
std::string message(Code code);

} // namespace platform::HttpError
