#pragma once

#include "ZephBPC/records/models/ProtocolDnsPairing.h"

#include <cstdint>

namespace zephbpc {

// The pairing of one protocol with one DNS entry for a city, with the settings of that pairing.
struct CityProtocolDns : RepositoryModel<CityProtocolDns, ProtocolDnsPairing> {
    std::int64_t cityId = 0;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
