#pragma once

#include "ZephBPC/records/models/ProtocolDnsPairing.h"

#include <cstdint>

namespace zephbpc {

// The pairing of one protocol with one DNS entry for a channel, with the settings of that pairing.
struct ChannelProtocolDns : RepositoryModel<ChannelProtocolDns, ProtocolDnsPairing> {
    std::int64_t channelId = 0;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
