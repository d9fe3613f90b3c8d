/*
 * Both lookups pick links out of the mock channels' lists and turn the matches into records. The
 * member pointers tell the shared helper which list of a channel to search and which field of a
 * link holds the owner's id.
 */
#include "ZephBPC/records/mocks/ChannelProtocolDnsRepositoryMock.h"

#include "ZephBPC/records/models/ChannelProtocolDns.h"

namespace zephbpc {

std::shared_ptr<ChannelProtocolDns> ChannelProtocolDnsRepositoryMock::findChannelProtocolDns(
    std::int64_t owner, const std::string& protocol, std::int64_t dnsId) {
    return firstRecord<ChannelProtocolDns>(
        matchingLinks(mockData()->channels, &zephcore::ZephChannel::channelProtocolDns,
                      &zephcore::ZephChannelProtocolDns::channelId, owner, protocol, dnsId));
}

std::vector<std::shared_ptr<ChannelProtocolDns>>
ChannelProtocolDnsRepositoryMock::findChannelProtocolDnsList(std::int64_t owner,
                                                             const std::string& protocol) {
    // No DNS id is passed, so links are chosen by owner and protocol only.
    return records<ChannelProtocolDns>(
        matchingLinks(mockData()->channels, &zephcore::ZephChannel::channelProtocolDns,
                      &zephcore::ZephChannelProtocolDns::channelId, owner, protocol));
}

} // namespace zephbpc
