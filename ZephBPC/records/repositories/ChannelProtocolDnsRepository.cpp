/*
 * Looks up the links between a channel and a protocol. Both methods build the same channel and
 * protocol condition; the single lookup narrows it to one DNS entry.
 */
#include "ZephBPC/records/repositories/ChannelProtocolDnsRepository.h"

#include "ZephBPC/records/models/ChannelProtocolDns.h"

namespace zephbpc {

namespace os = platform::objectstore;

std::shared_ptr<ChannelProtocolDns> ChannelProtocolDnsRepository::findChannelProtocolDns(
    std::int64_t channelId, const std::string& protocol, std::int64_t dnsId) {
    // The key dns.dnsid goes through the link to the DNS record, since the pairing has no DNS id
    // field of its own.
    return findFirst<ChannelProtocolDns>(
        protocolLinkPredicate(os::key("channelId") == channelId, protocol) &&
        os::key("dns.dnsid") == dnsId);
}

std::vector<std::shared_ptr<ChannelProtocolDns>>
ChannelProtocolDnsRepository::findChannelProtocolDnsList(std::int64_t channelId,
                                                         const std::string& protocol) {
    return findAll<ChannelProtocolDns>(
        protocolLinkPredicate(os::key("channelId") == channelId, protocol));
}

} // namespace zephbpc
