/*
 * Plain error value: code 0 and no message by default.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zephcore {

struct ApiException {
    std::int64_t errorCode = 0;
    std::optional<std::string> errorMessage;
};

} // namespace zephcore
