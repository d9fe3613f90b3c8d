#pragma once

#include "platform/error/Error.h"

#include <cstdint>

namespace zephsdk {

// Error codes of the engine, in the domain `zephVPNErrorDomain`.
enum class ZephVPNError : std::int64_t {
    // The configuration has no secret key (the same code as the core's token validation).
    secretKeyRequired = 5001,
    credentialsRequired = 5010,
    invalidProperties = 5011,
    unsupportedProtocol = 5012,
    locationNotFound = 5020,
    // The location has no server that is active and allowed by the server filters.
    noServerAvailable = 5021,
    // A dial failed (the code of a scripted failure unless the script names another).
    dialFailed = 5030,
    notConnected = 5040,
    noLastConnection = 5041,
    // A connect or reconnect while an attempt is in progress: the attempt in progress goes on
    // and reports as usual.
    connectionInProgress = 5043,
    noRecommendedLocation = 5050,
    onDemandNotConfigured = 5060,
    // The attempt was cancelled by the user; the cancel itself is reported as a disconnect.
    cancelledByUser = 5104,
};

inline constexpr const char* zephVPNErrorDomain = "ZephSDKErrorDomain";

// The error value of a code, with its message.
platform::Error makeError(ZephVPNError code);

} // namespace zephsdk
