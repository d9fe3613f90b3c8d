#pragma once

#include "ZephBPC/services/PurposeProtocolDnsServiceProtocol.h"

#include <memory>

namespace zephbpc {

// Holds the repository of the protocol-DNS links of a purpose; it has no behaviour of its own.
class PurposeProtocolDnsService : public PurposeProtocolDnsServiceProtocol {
public:
    explicit PurposeProtocolDnsService(
        std::shared_ptr<PurposeProtocolDnsRepositoryProtocol> repository)
        : repository_(std::move(repository)) {}

    PurposeProtocolDnsRepositoryProtocol& repository() const override { return *repository_; }

private:
    const std::shared_ptr<PurposeProtocolDnsRepositoryProtocol> repository_;
};

} // namespace zephbpc
