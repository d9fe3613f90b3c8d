/*
 * Stateless helpers that join a base address with an end point and turn a code, message and domain
 * into a platform error.
 */
#pragma once

#include "platform/error/Error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zephcore {

class CoreHelperMethods {
public:
    static std::string makeUrl(std::string_view baseUrl, std::string_view endPoint);
    static platform::Error errorWithCode(std::int64_t code, std::string message,
                                         std::string domain);
};

} // namespace zephcore
