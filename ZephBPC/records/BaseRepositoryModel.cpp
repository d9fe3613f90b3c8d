/*
 * Builds a record's dictionary form by handing it to the shared JSON mapper.
 */
#include "ZephBPC/records/BaseRepositoryModel.h"

#include "platform/objectstore/JsonMapper.h"

namespace zephbpc {

platform::json::Json BaseRepositoryModel::toDictionary() const {
    return platform::objectstore::toDictionary(*this);
}

} // namespace zephbpc
