#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct CustomAttributeObjects;

// One data centre (server site) with its address and custom attributes.
struct Datacenters : RepositoryModel<Datacenters> {
    std::int64_t dataCenterId = 0;
    std::optional<std::string> name;
    std::optional<std::string> ip;
    std::optional<std::string> hostname;
    std::vector<std::shared_ptr<CustomAttributeObjects>> custom_attributes;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
