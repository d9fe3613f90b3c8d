/*
 * Builds the one exception that failed queries answer with, wrapping the repository's error when
 * one is given.
 */
#include "ZephBPC/services/ServiceResults.h"

namespace zephbpc {

ZephExceptionPtr ServiceResults::notFound(const BaseExceptionPtr& error) {
    if (error)
        return std::make_shared<ZephException>(7301, zephExceptionDomain, error);
    return std::make_shared<ZephException>(7301, zephExceptionDomain);
}

} // namespace zephbpc
