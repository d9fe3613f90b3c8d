/*
 * Network error codes, stored as 64-bit integers like ApiException's errorCode.
 */
#pragma once

#include <cstdint>

namespace zephcore {

enum class ZephCoreNetworkError : std::int64_t {
    urlNotFound = 4002,
    parameterEncodingFailed = 4007,
};

} // namespace zephcore
