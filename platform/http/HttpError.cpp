/*
 * Gives each transport failure code its text and wraps a code in an Error of the HttpClient
 * domain. `make` takes its text from `message`, so the wording for a code is set in one place.
 */
#include "platform/http/HttpError.h"

namespace platform::HttpError {

std::string message(Code code) {
    switch (code) {
    case Cancelled:
        return "cancelled";
    case BadUrl:
        return "bad URL";
    case TimedOut:
        return "The request timed out.";
    case CannotFindHost:
        return "A server with the specified hostname could not be found.";
    case CannotConnectToHost:
        return "Could not connect to the server.";
    case ConnectionLost:
        return "The network connection was lost.";
    case HttpTooManyRedirects:
        return "too many HTTP redirects";
    case CannotParseResponse:
        return "cannot parse response";
    case DataLengthExceedsMaximum:
        return "resource exceeds maximum size";
    case NotConnected:
        return "The Internet connection appears to be offline.";
    case SecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case CannotWriteFile:
        return "The downloaded file could not be written.";
    case Unknown:
        break;
    }
    // Reached by Unknown and also by a value cast to Code that matches no enumerator, so the
    // function returns a text whatever it is given.
    return "An unknown error occurred.";
}

Error make(Code code, std::shared_ptr<const Error> underlying) {
    // The underlying error is moved in and may be null, the default for a failure without a deeper
    // cause.
    return Error(domain, code, message(code), std::move(underlying));
}

} // namespace platform::HttpError
