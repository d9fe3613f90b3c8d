/*
 * Looks up the protocol-DNS links of the mock purposes: the link lists are joined and then
 * filtered by owner, protocol name and, for the single lookup, DNS identifier.
 */
#include "ZephBPC/records/mocks/PurposeProtoocolDnsRepositoryMock.h"

#include "ZephBPC/records/models/PurposeProtocolDns.h"

namespace zephbpc {

std::shared_ptr<PurposeProtocolDns> PurposeProtoocolDnsRepositoryMock::getPurposeProtocolDns(
    std::int64_t owner, const std::string& protocol, std::int64_t dnsId) {
    // Null when no link matches; among several, the first in purpose order wins.
    return firstRecord<PurposeProtocolDns>(
        matchingLinks(mockData()->purposes, &zephcore::ZephPurposes::purposeProtocolDns,
                      &zephcore::ZephPurposeProtocolDns::purposeId, owner, protocol, dnsId));
}

std::vector<std::shared_ptr<PurposeProtocolDns>>
PurposeProtoocolDnsRepositoryMock::getPurposeProtocolDnsList(std::int64_t owner,
                                                             const std::string& protocol) {
    // No DNS identifier is passed, so links without a DNS entry match too.
    return records<PurposeProtocolDns>(
        matchingLinks(mockData()->purposes, &zephcore::ZephPurposes::purposeProtocolDns,
                      &zephcore::ZephPurposeProtocolDns::purposeId, owner, protocol));
}

} // namespace zephbpc
