#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zephcore {

// A failure of the core framework's API calls: a code (see ZephSDKError) and a message.
struct ApiException {
    std::int64_t errorCode = 0;
    std::optional<std::string> errorMessage;
};

} // namespace zephcore
