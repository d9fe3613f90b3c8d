#pragma once

#include "ZephBPC/records/repositories/SmartConnectProtocolDnsRepositoryProtocol.h"

#include <memory>

namespace zephbpc {

// Holds the repository of the smart-connect protocol-DNS links; it has no behaviour and is not
// registered in the container.
class SmartConnectProtocolDnsService {
public:
    explicit SmartConnectProtocolDnsService(
        std::shared_ptr<SmartConnectProtocolDnsRepositoryProtocol> repository)
        : repository_(std::move(repository)) {}

    SmartConnectProtocolDnsRepositoryProtocol& repository() const { return *repository_; }

private:
    const std::shared_ptr<SmartConnectProtocolDnsRepositoryProtocol> repository_;
};

} // namespace zephbpc
