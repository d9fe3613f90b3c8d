/*
 * Hands out one mapper, built on the first call and then shared.
 */
#include "ZephBPC/records/RecordMapper.h"

namespace zephbpc {

const platform::objectstore::JsonMapper& recordMapper() {
    static const platform::objectstore::JsonMapper mapper;
    return mapper;
}

} // namespace zephbpc
