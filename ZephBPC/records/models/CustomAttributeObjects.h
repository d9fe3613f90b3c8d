#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

struct MasterCustomAttributes;

// One value of a custom attribute, with a link to the attribute's definition.
struct CustomAttributeObjects : RepositoryModel<CustomAttributeObjects> {
    std::string customAttributeId;
    std::shared_ptr<MasterCustomAttributes> masterCustomAttribute;
    std::optional<std::string> value = std::string();
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
