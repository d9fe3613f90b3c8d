/*
 * Defines an error object that carries a code, an optional message, a domain and the error it
 * wraps. Wrapped library errors are held by shared pointer, so a chain can be followed while its
 * outermost error lives.
 */
#pragma once

#include "platform/error/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace zephbpc {

class BaseException;

// Stand-in: a library error wraps another library error or a platform error.
using InnerException =
    std::variant<std::monostate, std::shared_ptr<BaseException>, platform::Error>;

class BaseException {
public:
    // Leaves errorMessage unset, unlike the constructor below, which stores even an empty message.
    BaseException(std::int64_t errorCode, std::string errorDomain, InnerException exception = {})
        : errorCode(errorCode), errorDomain(std::move(errorDomain)),
          innerException(std::move(exception)) {}
    BaseException(std::int64_t errorCode, std::string errorMsg, std::string errorDomain,
                  InnerException exception = {})
        : errorCode(errorCode), errorMessage(std::move(errorMsg)),
          errorDomain(std::move(errorDomain)), innerException(std::move(exception)) {}
    virtual ~BaseException() = default;

    std::int64_t errorCode;
    std::optional<std::string> errorMessage;
    std::optional<std::string> errorDomain;
    InnerException innerException;
};

} // namespace zephbpc
