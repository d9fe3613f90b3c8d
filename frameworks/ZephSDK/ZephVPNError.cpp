/*
 * Turns an engine error code into a platform error made of the shared domain, the numeric code and
 * a fixed message. makeError is the entry point and takes its text from messageFor, which returns
 * string literals, so the pointer never dangles.
 */
#include "frameworks/ZephSDK/ZephVPNError.h"

#include "frameworks/ZephCore/ZephSDKError.h"

namespace zephsdk {

// Changing this code in only one of the two enums stops the build.
static_assert(static_cast<std::int64_t>(ZephVPNError::secretKeyRequired) ==
              static_cast<std::int64_t>(zephcore::ZephSDKError::secretKeyRequired));

namespace {

const char* messageFor(ZephVPNError code) {
    // With no default label, compilers that warn about unhandled enumerators can point out a new
    // code lacking a message.
    switch (code) {
    case ZephVPNError::secretKeyRequired:
        return "The configuration has no secret key.";
    case ZephVPNError::credentialsRequired:
        return "No VPN credentials have been set.";
    case ZephVPNError::invalidProperties:
        return "The connection properties name no location.";
    case ZephVPNError::unsupportedProtocol:
        return "The connection properties name an unsupported protocol.";
    case ZephVPNError::locationNotFound:
        return "The location could not be found.";
    case ZephVPNError::noServerAvailable:
        return "No server is available for the location.";
    case ZephVPNError::dialFailed:
        return "The VPN server could not be reached.";
    case ZephVPNError::notConnected:
        return "The VPN is not connected.";
    case ZephVPNError::noLastConnection:
        return "There is no previous connection to reconnect.";
    case ZephVPNError::connectionInProgress:
        return "A connection attempt is already in progress.";
    case ZephVPNError::noRecommendedLocation:
        return "No location can be recommended.";
    case ZephVPNError::onDemandNotConfigured:
        return "No on-demand configuration has been set.";
    case ZephVPNError::cancelledByUser:
        return "The connection attempt was cancelled.";
    }
    // Reached by values outside the enumerators: 5099 cast to ZephVPNError gets this text, while
    // makeError still reports 5099 as the code.
    return "The VPN engine failed.";
}

} // namespace

platform::Error makeError(ZephVPNError code) {
    return platform::Error(zephVPNErrorDomain, static_cast<std::int64_t>(code), messageFor(code));
}

} // namespace zephsdk
