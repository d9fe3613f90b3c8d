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

// A redirect the client refused is BadUrl with an underlying error in this domain (code 0), whose
// message names it as a log line does: the method, the request's address, the target's scheme,
// host and port, and why, as in "POST https://example.com/token: not following its redirect to
// https://other.example:443: ...". The client logs that line itself, except for a stream's, which
// is its reader's to log (ReconnectingStream does).
inline constexpr const char* refusedRedirectDomain = "redirect";

enum Code : std::int64_t {
    Unknown = -1,           // any other transport failure
    Cancelled = -999,       // cancelled by the caller, or the client was destroyed
    BadUrl = -1000,         // not an absolute http or https URL, or a malformed header field
    TimedOut = -1001,       // no connection within the idle time-out, a transfer slower than
                            // its low-speed rule, or the request's deadline passed
    CannotFindHost = -1003, // the host name does not resolve
    CannotConnectToHost = -1004,      // the host refused or did not take the connection
    ConnectionLost = -1005,           // the connection closed before the response was complete
    HttpTooManyRedirects = -1007,     // more redirects than allowed
    NotConnected = -1009,             // no network at all: the host could not be reached and
                                      // the reachability monitor knows of no route
    CannotParseResponse = -1017,      // the server's answer is not HTTP
    DataLengthExceedsMaximum = -1103, // the response (or a stream's event) is larger than the
                                      // request allows
    SecureConnectionFailed = -1200,   // TLS handshake or certificate verification failed
    CannotWriteFile = -3003,          // a download could not create, write or move its file
};

Error make(Code code, std::shared_ptr<const Error> underlying = nullptr);

// The user-facing text of each code.
std::string message(Code code);

} // namespace platform::HttpError
