#pragma once

#include "platform/error/Error.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// The application's own errors of the account-server client, in the domain "VelmoraError". A
// transport or reply failure becomes one with the failure's code and a fixed user text; a
// server-side envelope error keeps the server's code and message.
namespace VelmoraError {

inline constexpr const char* domain = "VelmoraError";

// "response_code" 200 without a usable body.
inline constexpr std::int64_t emptyBody = -1;
inline constexpr const char* emptyBodyMessage =
    "Unable to get response. response_code = 200 but the body is nil or empty OR Doesn't have the "
    "expected response with exact type";

// A download that ended without a file.
inline constexpr std::int64_t unknown = -1001;
inline constexpr const char* unknownMessage = "Unknown Error";

} // namespace VelmoraError

// An HTTP status outside 200-299 that failed a request: domain "HttpStatus", the status as code.
namespace HttpStatusError {
inline constexpr const char* domain = "HttpStatus";
platform::Error make(long status);
} // namespace HttpStatusError

// A reply that does not decode: domain "DecodingError", code 4864, the decoder's text.
namespace DecodingError {
inline constexpr const char* domain = "DecodingError";
inline constexpr std::int64_t code = 4864;
platform::Error make(const std::exception& failure);
} // namespace DecodingError

// The fixed English user text of a failure code: the offline text for -1009, the time-out text
// for -1001, a generic text otherwise; each followed by the code and ")".
std::string networkErrorMessage(std::int64_t code);

// An application error with the error's code, networkErrorMessage of that code, and the error
// itself as the underlying error.
platform::Error makeAppError(const platform::Error& error);

// The platform's generic text of an error of the application's own type:
// "The operation couldn’t be completed. (Velmora.<type> error <code>.)"
std::string genericErrorDescription(std::string_view type, std::int64_t code);

// The platform's full description of an error object (not its user text):
// Error Domain=<domain> Code=<code> "<message>"
std::string errorDescription(const platform::Error& error);
