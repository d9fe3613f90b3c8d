/*
 * Joins the shared mock base with the repository interface, so code written against the interface
 * can run on mock data.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/ChannelProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

// Answers from the protocol-DNS links that the mock channels list.
class ChannelProtocolDnsRepositoryMock : public RepositoryMock,
                                         public ChannelProtocolDnsRepositoryProtocol {
public:
    // The owner is a channel's id, compared with the channelId of the links.
    std::shared_ptr<ChannelProtocolDns> findChannelProtocolDns(std::int64_t owner,
                                                               const std::string& protocol,
                                                               std::int64_t dnsId) override;
    std::vector<std::shared_ptr<ChannelProtocolDns>>
    findChannelProtocolDnsList(std::int64_t owner, const std::string& protocol) override;
};

} // namespace zephbpc
