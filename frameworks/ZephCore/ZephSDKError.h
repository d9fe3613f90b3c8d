#pragma once

#include <cstdint>

namespace zephcore {

// Error codes of token validation (`ApiException::errorCode`).
enum class ZephSDKError : std::int64_t {
    secretKeyRequired = 5001,    // the configuration has no secret key to ask with
    tokenRequestFailed = 5002,   // the token service could not be reached, or failed
    tokenRefused = 5003,         // the token service refused the secret key
    invalidTokenResponse = 5004, // the token service's reply could not be read
};

} // namespace zephcore
