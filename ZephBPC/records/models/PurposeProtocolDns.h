#pragma once

#include "ZephBPC/records/models/ProtocolDnsPairing.h"

#include <cstdint>

namespace zephbpc {

// The pairing of one protocol with one DNS entry for a purpose, with the settings of that pairing.
struct PurposeProtocolDns : RepositoryModel<PurposeProtocolDns, ProtocolDnsPairing> {
    std::int64_t purposeId = 0;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
