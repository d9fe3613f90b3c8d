#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <string>

namespace zephbpc {

// The time stamp of the last applied inventory document.
struct RepoTimestamp : RepositoryModel<RepoTimestamp> {
    std::int64_t localTimeStamp = 0;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
