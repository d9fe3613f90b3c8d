/*
 * A BaseException with a type of its own and no added state; its constructor sets no message.
 */
#pragma once

#include "ZephBPC/records/BaseException.h"

namespace zephbpc {

class ZephException : public BaseException {
public:
    ZephException(std::int64_t errorCode, std::string errorDomain, InnerException exception = {})
        : BaseException(errorCode, std::move(errorDomain), std::move(exception)) {}
};

} // namespace zephbpc
