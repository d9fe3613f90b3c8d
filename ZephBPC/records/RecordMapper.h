#pragma once

#include "platform/objectstore/JsonMapper.h"

namespace zephbpc {

// The JSON object mapper of the library's records: a missing key, a null or a value of another
// type leaves the field as it was; integers must be whole numbers that fit 64 bits. Defined
// here, so that a host's ListTransform maps with a mapper of its own.
inline const platform::objectstore::JsonMapper& recordMapper() {
    static const platform::objectstore::JsonMapper mapper;
    return mapper;
}

} // namespace zephbpc
