/*
 * Declares two lookups of a purpose's protocol-DNS links, one for a single DNS entry and one for
 * the whole list.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/PurposeProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

// Answers from the protocol-DNS links that the mock purposes list.
class PurposeProtoocolDnsRepositoryMock : public RepositoryMock,
                                          public PurposeProtocolDnsRepositoryProtocol {
public:
    // The owner is compared with the link's purposeId. The result is null unless one link matches
    // all three arguments.
    std::shared_ptr<PurposeProtocolDns> getPurposeProtocolDns(std::int64_t owner,
                                                              const std::string& protocol,
                                                              std::int64_t dnsId) override;
    std::vector<std::shared_ptr<PurposeProtocolDns>>
    getPurposeProtocolDnsList(std::int64_t owner, const std::string& protocol) override;
};

} // namespace zephbpc
