#pragma once

#include "ZephBPC/records/repositories/ChannelProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

// Gives the owner services the stored protocol-DNS links of a channel.
class ChannelProtocolDnsServiceProtocol {
public:
    virtual ~ChannelProtocolDnsServiceProtocol() = default;

    virtual ChannelProtocolDnsRepositoryProtocol& repository() const = 0;
};

} // namespace zephbpc
