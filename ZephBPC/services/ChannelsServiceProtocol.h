#pragma once

#include "ZephBPC/network/ChannelsModel.h"

namespace zephbpc {

// Writes the channels of a delta document.
class ChannelsServiceProtocol {
public:
    virtual ~ChannelsServiceProtocol() = default;

    // Applies one entry of "channels": raises `processedCount` once when its final write or
    // delete was committed, and `failureCounter` for each other write of it that failed.
    virtual void applyChannel(const ChannelsModel& entry, int& processedCount,
                              int& failureCounter) = 0;
};

} // namespace zephbpc
