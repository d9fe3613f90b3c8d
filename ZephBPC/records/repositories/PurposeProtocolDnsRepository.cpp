/*
 * Finds the records that link a purpose, a protocol and a DNS entry, either one exact combination
 * or the list for a purpose and protocol.
 */
#include "ZephBPC/records/repositories/PurposeProtocolDnsRepository.h"

#include "ZephBPC/records/models/PurposeProtocolDns.h"

namespace zephbpc {

namespace os = platform::objectstore;

std::shared_ptr<PurposeProtocolDns> PurposeProtocolDnsRepository::getPurposeProtocolDns(
    std::int64_t purposeId, const std::string& protocol, std::int64_t dnsId) {
    // All three must match: purpose 4 and DNS 9 under another protocol is not a hit.
    return findFirst<PurposeProtocolDns>(
        protocolLinkPredicate(os::key("purposeId") == purposeId, protocol) &&
        os::key("dns.dnsid") == dnsId);
}

std::vector<std::shared_ptr<PurposeProtocolDns>>
PurposeProtocolDnsRepository::getPurposeProtocolDnsList(std::int64_t purposeId,
                                                        const std::string& protocol) {
    // Same predicate without the DNS condition, so several DNS entries can come back.
    return findAll<PurposeProtocolDns>(
        protocolLinkPredicate(os::key("purposeId") == purposeId, protocol));
}

} // namespace zephbpc
