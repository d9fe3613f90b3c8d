/*
 * Declares the channel link lookups on top of BaseRepository, which brings the queries and the
 * shared protocol condition. The results are stored records, not core models, so callers can
 * follow their links to the protocol and the DNS entry.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/ChannelProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

class ChannelProtocolDnsRepository : public BaseRepository,
                                     public ChannelProtocolDnsRepositoryProtocol {
public:
    std::shared_ptr<ChannelProtocolDns> findChannelProtocolDns(std::int64_t channelId,
                                                               const std::string& protocol,
                                                               std::int64_t dnsId) override;
    std::vector<std::shared_ptr<ChannelProtocolDns>>
    findChannelProtocolDnsList(std::int64_t channelId, const std::string& protocol) override;
};

} // namespace zephbpc
