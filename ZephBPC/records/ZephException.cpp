/*
 * Passes its arguments on to the base and defines the virtual destructor once, outside the header.
 */
#include "ZephBPC/records/ZephException.h"

namespace zephbpc {

ZephException::ZephException(std::int64_t errorCode, std::string errorDomain,
                             InnerException exception)
    : BaseException(errorCode, std::move(errorDomain), std::move(exception)) {}

ZephException::~ZephException() = default;

} // namespace zephbpc
