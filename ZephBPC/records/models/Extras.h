#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zephbpc {

// The library's own settings: the API-URL document as JSON text and the base URL in use. The one
// kind of record that clearing the inventory keeps.
struct Extras : RepositoryModel<Extras> {
    std::int64_t id = 0;
    std::optional<std::string> apiUrlJson;
    std::optional<std::string> activeUrl;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
