/*
 * Reads the code from two error types that name the field differently.
 */
#include "app/ui/main/ErrorCode.h"

#include "ZephBPC/records/BaseException.h"

std::int64_t errorCode(const platform::Error& error) {
    return error.code;
}

std::int64_t errorCode(const zephbpc::BaseException& error) {
    return error.errorCode;
}
