#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <optional>
#include <string>

namespace zephbpc {

// One entry of the master list of custom attributes: its identifier, name and data type.
struct MasterCustomAttributes : RepositoryModel<MasterCustomAttributes> {
    std::string id;
    std::optional<std::string> attribute = std::string();
    std::optional<std::string> datatype = std::string();
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
