#pragma once

#include "platform/error/Error.h"

#include <cstdint>

namespace zephbpc {
class BaseException;
}

// The integer code of an error value, whatever its kind.
std::int64_t errorCode(const platform::Error& error);
std::int64_t errorCode(const zephbpc::BaseException& error);
