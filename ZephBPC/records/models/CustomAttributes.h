#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

struct MasterCustomAttributes;

// A value with a link to a custom attribute's definition. Part of the stored schema; nothing
// creates one.
struct CustomAttributes : RepositoryModel<CustomAttributes> {
    std::shared_ptr<MasterCustomAttributes> masterCustomAttributes;
    std::optional<std::string> value = std::string();

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
