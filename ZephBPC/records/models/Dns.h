/*
 * Declares the DNS entry record that the protocol-DNS pairings refer to.
 */
#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zephbpc {

// One DNS entry.
struct Dns : RepositoryModel<Dns> {
    std::optional<std::string> hostname;
    std::optional<std::string> type;
    // Primary key; entries left at 0 share one key.
    std::int64_t dnsid = 0;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
