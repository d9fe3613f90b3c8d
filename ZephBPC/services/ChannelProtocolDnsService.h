#pragma once

#include "ZephBPC/services/ChannelProtocolDnsServiceProtocol.h"

#include <memory>

namespace zephbpc {

// Holds the repository of the protocol-DNS links of a channel; it has no behaviour of its own.
class ChannelProtocolDnsService : public ChannelProtocolDnsServiceProtocol {
public:
    explicit ChannelProtocolDnsService(
        std::shared_ptr<ChannelProtocolDnsRepositoryProtocol> repository)
        : repository_(std::move(repository)) {}

    ChannelProtocolDnsRepositoryProtocol& repository() const override { return *repository_; }

private:
    const std::shared_ptr<ChannelProtocolDnsRepositoryProtocol> repository_;
};

} // namespace zephbpc
