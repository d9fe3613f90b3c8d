#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <string>

namespace zephbpc {

// The reseller whose inventory the library holds.
struct Reseller : RepositoryModel<Reseller> {
    std::int64_t resellerId = 0;
    std::string resellerUId;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
