#pragma once

#include <cstdint>

namespace zephcore {

// Error codes of request preparation.
enum class ZephCoreNetworkError : std::int64_t {
    urlNotFound = 4002,             // the URL text does not parse
    parameterEncodingFailed = 4007, // the parameters could not be serialised
};

} // namespace zephcore
