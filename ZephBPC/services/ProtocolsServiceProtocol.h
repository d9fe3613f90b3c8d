#pragma once

#include "ZephBPC/network/ProtocolsModel.h"

namespace zephbpc {

class ProtocolsRepositoryProtocol;

// Writes the protocols of a delta document; other services find protocol records through its
// repository.
class ProtocolsServiceProtocol {
public:
    virtual ~ProtocolsServiceProtocol() = default;

    virtual ProtocolsRepositoryProtocol& protocolRepository() const = 0;
    // Applies one entry of "protocols": raises `processedCount` once for an entry that was
    // stored, written back or deleted, and `failureCounter` for each write of it that failed.
    virtual void applyProtocol(const ProtocolsModel& entry, int& processedCount,
                               int& failureCounter) = 0;
};

} // namespace zephbpc
