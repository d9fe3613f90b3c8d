#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct ChannelProtocolDns;

// The stored links of a channel to a protocol (and a DNS entry), inactive ones included.
class ChannelProtocolDnsRepositoryProtocol {
public:
    virtual ~ChannelProtocolDnsRepositoryProtocol() = default;
    virtual std::shared_ptr<ChannelProtocolDns> findChannelProtocolDns(std::int64_t channelId,
                                                                       const std::string& protocol,
                                                                       std::int64_t dnsId) = 0;
    virtual std::vector<std::shared_ptr<ChannelProtocolDns>>
    findChannelProtocolDnsList(std::int64_t channelId, const std::string& protocol) = 0;
};

} // namespace zephbpc
